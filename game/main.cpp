#include "platform/file_open.h"
#include "platform/output_file.h"
#include "platform/path_text.h"
#include "platform/sdl/sdl_platform.h"
#include "run_platforms.h"
#include "script_text.h"
#include "toeizan.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* caption = "「灯影斬」";

// The game heeds no command line but these two, each with a file: the run
// kept as it is played, or a run played back. Anything else is left alone,
// as it always was.
struct Options {
    std::string mode;  // "", "--record" or "--play"
    std::filesystem::path file;
    std::string error;
};

Options read_options(const std::vector<std::string>& args)
{
    Options o;
    if (args.size() < 2 || (args[1] != "--record" && args[1] != "--play"))
        return o;
    if (args.size() == 3) {
        o.mode = args[1];
        o.file = toeizan::path_from_utf8(args[2]);
    } else {
        o.error = "使い方 / usage: toeizan [--record FILE | --play FILE]";
    }
    return o;
}

[[noreturn]] void record(const std::filesystem::path& path)
{
    const auto seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    toeizan::SdlPlatform platform(caption, seed);
    const std::string where = toeizan::printable_path(path);
    // Checked before the game starts, so that a run is never played for
    // nothing; the file goes in place only once it is whole.
    toeizan::OutputFile out;
    if (!out.open(path)) {
        platform.report_error("記録を書けません / cannot write the run to " + where + ": " + out.why());
        platform.end_process(2);
    }
    toeizan::RunRecorder recorder(platform, seed);
    platform.on_end = [&] {
        if (!recorder.started()) {
            out.discard();
            return;
        }
        if (!out.write(toeizan::format_run(recorder.record())) || !out.commit())
            platform.report_error("記録を書けません / cannot write the run to " + where + ": " + out.why());
    };
    toeizan::Form1 form(recorder);
    form.set_observer(&recorder);
    form.Form_Load();
}

[[noreturn]] void play(const std::filesystem::path& path)
{
    std::string text, error;
    std::optional<toeizan::RunRecord> run;
    if (toeizan::read_script_file(path, &text, &error)) {
        run = toeizan::parse_run(text, &error);
        if (!run)
            error = toeizan::printable_path(path) + ": " + error;
    }
    toeizan::SdlPlatform platform(caption, run ? run->seed : 0);
    if (!run) {
        platform.report_error("記録を読めません / cannot play the run: " + error);
        platform.end_process(2);
    }
    toeizan::RunPlayer player(platform, *run);
    int status = 0;
    player.on_finish = [&](const toeizan::RunOutcome& outcome) {
        // For whoever started the playback from a terminal: the digest of
        // what was shown and whether it is the run's.
        std::cout << outcome.digest << '\n';
        if (outcome.stopped) {
            std::cout << "途中で止めました / stopped\n";
        } else if (outcome.as_recorded) {
            std::cout << "記録どおり / as recorded\n";
        } else {
            std::cout << toeizan::outcome_text(outcome) << " / not as recorded\n";
            status = 4;
        }
    };
    platform.on_end = [&] {
        std::cout.flush();
        if (status != 0)
            std::_Exit(status);
    };
    toeizan::Form1 form(player);
    form.set_observer(&player);
    form.Form_Load();
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const auto options = read_options(toeizan::utf8_arguments(argc, argv));
        if (options.mode == "--record")
            record(options.file);
        if (options.mode == "--play")
            play(options.file);
        toeizan::SdlPlatform platform(caption);
        if (!options.error.empty()) {
            platform.report_error(options.error);
            platform.end_process(2);
        }
        toeizan::Form1 form(platform);
        form.Form_Load();
    } catch (const std::exception& e) {
        // Out of memory before the window, say: nothing the game can show.
        std::cerr << "toeizan: " << e.what() << '\n';
        return 1;
    }
}
