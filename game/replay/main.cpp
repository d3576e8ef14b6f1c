// Replays the game on the headless platform from a seed and a key script,
// for tests and for finding out what happened in a run.
#include "platform/file_open.h"
#include "platform/headless/headless_platform.h"
#include "platform/interrupt.h"
#include "platform/path_text.h"
#include "replay/output_paths.h"
#include "replay/recorder.h"
#include "replay/script.h"
#include "run_platforms.h"
#include "toeizan.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace toeizan {
namespace {

constexpr const char* usage =
    "usage: toeizan-replay [--seed N] --script FILE [--trace FILE] [--png DIR [--every-frame]] [--apng FILE]\n"
    "                      [--digest] [--record FILE] [--progress]\n"
    "(--trace - or --apng - writes to standard output once the run is over; a run's script holds its seed;\n"
    "--digest prints the SHA-256 of every picture presented; --record writes a key script's run as a run;\n"
    "--progress says on standard error how many pictures are done, every 64)\n";

// Thrown from a pump once a signal has come: the run unwinds, and every
// unfinished file goes with it.
struct Interrupted {};

int interrupted_status()
{
    std::cerr << "toeizan-replay: stopped by signal " << interrupted() << "; every output keeps what it held\n";
    return 128 + interrupted();
}

// An output failed: 2, or the signal's status when a signal stopped a write.
int output_failure(const Recorder& recorder)
{
    if (interrupted() != 0)
        return interrupted_status();
    std::cerr << "toeizan-replay: " << recorder.error() << '\n';
    return 2;
}

// Plays the script to its end: 0 when the game ended, 3 when the script ran
// out, with the trace and the animation finished. Anything else is a
// failure, already told, after which no output may be put in place: 1 when
// the game itself failed, 2 when an output did, 128 + the signal's number
// when one stopped the run.
// The game runs on game_platform, which is the headless platform or stands
// before it, watched by observer, which hands on to the recorder.
int play(HeadlessPlatform& platform, Platform& game_platform, GameObserver& observer, Recorder& recorder)
{
    platform.on_pump = [] {
        if (interrupted() != 0)
            throw Interrupted();
    };
    Form1 form(game_platform);
    form.set_observer(&observer);
    int status = 0;
    try {
        try {
            form.Form_Load();
        } catch (const ProcessEnded& e) {
            status = e.status;
            if (status == 0)
                recorder.on_end();
        } catch (const ScriptExhausted&) {
            std::cerr << "toeizan-replay: the script ran out and the game went on waiting for 60 s "
                         "(virtual) after the last event, at t = "
                      << platform.now() << " ms\n";
            status = 3;
        }
    } catch (const OutputFailed&) {
        // The run stops at the first output that fails.
        return output_failure(recorder);
    } catch (const Interrupted&) {
        return interrupted_status();
    }
    if (status != 0 && status != 3) {
        // The game said what went wrong.
        std::cerr << "toeizan-replay: the game stopped with status " << status << "; every output keeps what it held\n";
        return status;
    }
    if (!recorder.finish())
        return output_failure(recorder);
    if (interrupted() != 0)
        return interrupted_status();
    return status;
}

int run(int argc, char** argv)
{
    std::optional<std::uint64_t> seed;
    // Paths from UTF-8 arguments.
    std::optional<std::filesystem::path> script_path, trace_path, png_dir, apng_path, record_path;
    bool every_frame = false;
    bool print_digest = false;
    bool progress = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--every-frame" || arg == "--digest" || arg == "--progress") {
            (arg == "--digest" ? print_digest : arg == "--progress" ? progress : every_frame) = true;
            continue;
        }
        if (arg != "--seed" && arg != "--script" && arg != "--trace" && arg != "--png" && arg != "--apng" &&
            arg != "--record") {
            std::cerr << "toeizan-replay: unknown option " << printable_path(path_from_utf8(arg)) << '\n' << usage;
            return 2;
        }
        if (i + 1 >= argc) {
            std::cerr << "toeizan-replay: " << arg << " needs a value\n" << usage;
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--seed") {
            std::uint64_t s = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), s);
            if (ec != std::errc() || end != value.data() + value.size()) {
                std::cerr << "toeizan-replay: --seed wants a whole number of 0 or more, not \""
                          << printable_path(path_from_utf8(value)) << "\"\n";
                return 2;
            }
            seed = s;
        } else if (arg == "--script") {
            script_path = path_from_utf8(value);
        } else if (arg == "--trace") {
            trace_path = path_from_utf8(value);
        } else if (arg == "--record") {
            record_path = path_from_utf8(value);
        } else if (arg == "--apng") {
            apng_path = path_from_utf8(value);
        } else {
            png_dir = path_from_utf8(value);
        }
    }
    if (!script_path) {
        std::cerr << usage;
        return 2;
    }
    if (every_frame && !png_dir) {
        std::cerr << "toeizan-replay: --every-frame writes into the folder of --png DIR\n" << usage;
        return 2;
    }

    if (print_digest && (trace_path == "-" || apng_path == "-")) {
        std::cerr << "toeizan-replay: --digest prints on standard output, which --trace - or --apng - takes\n";
        return 2;
    }

    std::string error;
    const auto script = read_script_or_run(*script_path, &error);
    if (!script) {
        std::cerr << "toeizan-replay: " << error << '\n';
        return 2;
    }
    if (script->run && seed && *seed != script->run->seed) {
        std::cerr << "toeizan-replay: --seed " << *seed << " is not the seed of the run in "
                  << printable_path(*script_path) << ", " << script->run->seed << '\n';
        return 2;
    }
    if (script->run)
        seed = script->run->seed;
    if (!seed) {
        std::cerr << "toeizan-replay: a key script of times needs --seed N\n" << usage;
        return 2;
    }
    if (script->run && record_path) {
        std::cerr << "toeizan-replay: --record writes the run of a key script of times; "
                  << printable_path(*script_path) << " is a run already\n";
        return 2;
    }
    if (trace_path && apng_path && *trace_path == "-" && *apng_path == "-") {
        std::cerr << "toeizan-replay: --trace and --apng cannot both go to standard output (-)\n";
        return 2;
    }

    catch_interrupts();
    // Made first, so that the other outputs can be compared with where the
    // pictures go; taken away again, if still empty, unless the run's
    // files are put in place.
    MadeFolders made;
    if (png_dir && !made.make(*png_dir, &error)) {
        std::cerr << "toeizan-replay: cannot make " << printable_path(*png_dir) << ": " << error << '\n';
        return 2;
    }
    std::vector<NamedFile> files{{"--script", *script_path}};
    if (trace_path)
        files.push_back({"--trace", *trace_path});
    if (apng_path)
        files.push_back({"--apng", *apng_path});
    if (record_path)
        files.push_back({"--record", *record_path});
    if (const auto clash = output_clash(files, png_dir)) {
        std::cerr << "toeizan-replay: " << *clash << '\n';
        return 2;
    }

    OutputFile record_file;
    if (record_path && !record_file.open(*record_path)) {
        std::cerr << "toeizan-replay: cannot write " << printable_path(*record_path) << ": " << record_file.why()
                  << '\n';
        return 2;
    }

    HeadlessPlatform platform(*seed);
    platform.schedule(script->events);
    RecorderOptions options;
    options.trace = trace_path;
    if (png_dir)
        options.png_dir = *png_dir;
    options.every_frame = every_frame;
    if (apng_path)
        options.apng = *apng_path;
    Recorder recorder(platform, std::move(options));
    // The trace's and the animation's files are opened before the run.
    if (!recorder.start()) {
        std::cerr << "toeizan-replay: " << recorder.error() << '\n';
        return 2;
    }
    if (progress) {
        // "progress N", for the page's worker to show.
        auto shown = std::move(platform.on_present);
        platform.on_present = [shown = std::move(shown), n = 0](const Surface& display) mutable {
            if (shown)
                shown(display);
            if (++n % 64 == 0)
                std::cerr << "progress " << n << std::endl;
        };
    }
    // A run is played by its queries and waits; a key script by its times,
    // watched for the digest when it is wanted.
    std::optional<RunPlayer> player;
    std::optional<RunOutcome> outcome;
    std::optional<RunRecorder> digest;
    Platform* game_platform = &platform;
    GameObserver* observer = &recorder;
    if (script->run) {
        // Nothing is scheduled: the clock only waits.
        platform.set_idle_limit(max_script_time);
        player.emplace(platform, *script->run);
        player->on_finish = [&outcome](const RunOutcome& o) { outcome = o; };
        player->set_next(&recorder);
        game_platform = &*player;
        observer = &*player;
    } else if (print_digest || record_path) {
        digest.emplace(platform, *seed);
        digest->set_next(&recorder);
        game_platform = &*digest;
        observer = &*digest;
    }
    const int status = play(platform, *game_platform, *observer, recorder);
    if (status != 0 && status != 3)
        return status;
    if (!recorder.commit())
        return output_failure(recorder);
    if (record_path && !(record_file.write(format_run(digest->record())) && record_file.commit())) {
        std::cerr << "toeizan-replay: cannot write " << printable_path(*record_path) << ": " << record_file.why()
                  << '\n';
        return 2;
    }
    made.keep();
    for (const std::string& line : recorder.not_kept())
        std::cerr << "toeizan-replay: " << line << '\n';
    if (print_digest)
        std::cout << (outcome ? outcome->digest : digest->record().digest.value()) << '\n';
    if (outcome && script->run->digest) {
        if (!outcome->as_recorded) {
            const auto& run = *script->run;
            std::cerr << "toeizan-replay: not as recorded: " << outcome->presents << " pictures with digest "
                      << outcome->digest << ", the run's " << run.presents << " with " << *run.digest;
            if (outcome->other_version)
                std::cerr << " (the run was made by version " << run.version << ", this is " << game_version() << ")";
            std::cerr << '\n';
            return 4;
        }
        if (print_digest)
            std::cout << "as recorded\n";
    }
    return status;
}

}  // namespace
}  // namespace toeizan

int main(int argc, char** argv)
{
    std::vector<std::string> args = toeizan::utf8_arguments(argc, argv);
    std::vector<char*> utf8_argv;
    utf8_argv.reserve(args.size() + 1);
    for (auto& a : args)
        utf8_argv.push_back(a.data());
    utf8_argv.push_back(nullptr);
    return toeizan::run(static_cast<int>(args.size()), utf8_argv.data());
}
