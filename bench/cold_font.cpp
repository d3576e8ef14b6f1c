// Opening the vertical face as the game's start-up does it: the first call in
// a fresh process, which also sets fontconfig up, then a second call in the
// same process for comparison. Prints both in milliseconds.
#include "platform/font_match.h"
#include "texts.h"

#include <chrono>
#include <cstdio>
#include <string>

int main()
{
    using clock = std::chrono::steady_clock;
    std::string error;
    const auto t0 = clock::now();
    auto cold = toeizan::match_vertical_font(toeizan::texts::all, &error);
    const auto t1 = clock::now();
    auto warm = toeizan::match_vertical_font(toeizan::texts::all, &error);
    const auto t2 = clock::now();
    if (!cold || !warm) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("%.3f %.3f\n", ms(t1 - t0), ms(t2 - t1));
}
