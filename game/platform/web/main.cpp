// The game in a web page. The page passes --seed N when it was opened with
// ?seed=N, so that a run can be repeated, and --play FILE for a run shared
// by a link. The run being played is always kept, for the page's 「共有」.
#include "platform/web/web_platform.h"
#include "run_platforms.h"
#include "script_text.h"
#include "toeizan.h"

#include <emscripten.h>

#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// clang-format off
EM_JS(void, page_run_started, (), { Module.toeizanPage.runStarted(); });
EM_JS(void, page_run_of_other_build, (), { Module.toeizanPage.runOfOtherBuild(); });
EM_JS(void, page_run_finished, (const char* digest, int presents, const char* verdict, int as_recorded, int stopped), {
    Module.toeizanPage.runFinished(UTF8ToString(digest), presents, UTF8ToString(verdict), !!as_recorded, !!stopped);
});
// clang-format on

namespace {

toeizan::RunRecorder* recorder = nullptr;

// Tells the page once the run holds an attempt: a run worth sharing.
class AttemptWatch final : public toeizan::GameObserver {
public:
    void on_frame(const toeizan::GameState&) override
    {
        if (told_)
            return;
        told_ = true;
        page_run_started();
    }

private:
    bool told_ = false;
};

[[noreturn]] void play(const char* path)
{
    std::string text, error;
    std::optional<toeizan::RunRecord> run;
    if (toeizan::read_script_file(path, &text, &error))
        run = toeizan::parse_run(text, &error);
    toeizan::WebPlatform platform(run ? run->seed : 0);
    if (!run) {
        platform.report_error("この記録は再生できません。 / This run cannot be played: " + error);
        platform.end_process(2);
    }
    if (run->version != toeizan::game_version())
        page_run_of_other_build();
    toeizan::RunPlayer player(platform, *run);
    player.on_hold = [&platform] { platform.show_page(); };
    player.on_finish = [](const toeizan::RunOutcome& o) {
        page_run_finished(o.digest.c_str(), static_cast<int>(o.presents), std::string(toeizan::outcome_text(o)).c_str(),
                          o.as_recorded, o.stopped);
    };
    toeizan::Form1 form(player);
    form.set_observer(&player);
    form.Form_Load();
}

}  // namespace

// The run so far as a script (format_run), for the page to share; empty
// before the game has begun.
extern "C" EMSCRIPTEN_KEEPALIVE const char* toeizan_run_text()
{
    static std::string text;
    text = recorder && recorder->started() ? toeizan::format_run(recorder->record()) : "";
    return text.c_str();
}

int main(int argc, char** argv)
{
    std::optional<std::uint64_t> seed;
    bool bad_seed = false;
    if (argc == 3 && std::string_view(argv[1]) == "--play")
        play(argv[2]);
    if (argc == 3 && std::string_view(argv[1]) == "--seed") {
        const std::string_view text = argv[2];
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        bad_seed = text.empty() || ec != std::errc() || end != text.data() + text.size();
        if (!bad_seed)
            seed = n;
    }
    // Drawn here rather than by the platform, so that the run can keep it.
    if (!seed)
        seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    toeizan::WebPlatform platform(seed);
    if (bad_seed) {
        platform.report_error("seed は 0 から 18446744073709551615 までの整数で指定してください。"
                              " / The seed must be a whole number from 0 to 18446744073709551615.");
        platform.end_process(2);
    }
    toeizan::RunRecorder run(platform, *seed);
    AttemptWatch watch;
    run.set_next(&watch);
    recorder = &run;
    toeizan::Form1 form(run);
    form.set_observer(&run);
    form.Form_Load();
}
