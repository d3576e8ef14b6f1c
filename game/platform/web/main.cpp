// The game in a web page. The page passes --seed N when it was opened with
// ?seed=N, so that a run can be repeated.
#include "platform/web/web_platform.h"
#include "toeizan.h"

#include <charconv>
#include <optional>
#include <string_view>

int main(int argc, char** argv)
{
    std::optional<std::uint64_t> seed;
    bool bad_seed = false;
    if (argc == 3 && std::string_view(argv[1]) == "--seed") {
        const std::string_view text = argv[2];
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        bad_seed = text.empty() || ec != std::errc() || end != text.data() + text.size();
        if (!bad_seed)
            seed = n;
    }
    toeizan::WebPlatform platform(seed);
    if (bad_seed) {
        platform.report_error("seed は 0 から 18446744073709551615 までの整数で指定してください。"
                              " / The seed must be a whole number from 0 to 18446744073709551615.");
        platform.end_process(2);
    }
    toeizan::Form1 form(platform);
    form.Form_Load();
}
