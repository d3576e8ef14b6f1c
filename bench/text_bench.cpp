#include "platform/font_match.h"
#include "platform/surface.h"
#include "platform/vertical_text.h"
#include "texts.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace toeizan {
namespace {

// One whole column as tate_print draws it (presenting left out), the face
// open across calls as in the game. BM_Column draws the same column again
// and again, as the game's screens do: after the first call it is blended
// from the font's cache. BM_ColumnAfresh keeps that cache empty, so that
// every call makes the font at the size, shapes and rasterises: what a
// column never drawn before costs.
void column(benchmark::State& state, bool afresh, const char* text, int x, int y, int size, int weight, int height)
{
    std::string error;
    const auto font = match_vertical_font(texts::all, &error);
    if (!font) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (afresh)
        font->set_column_cache_limit(0);
    Surface display(256, height, black);
    for (auto _ : state) {
        font->draw_column(display, x, y, text, white, size, weight, 0);
        benchmark::DoNotOptimize(display.pixels().data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(afresh ? "miss: drawn afresh" : "hit: blended from the cache");
}

void BM_Column(benchmark::State& state, const char* text, int x, int y, int size, int weight, int height = 208)
{
    column(state, false, text, x, y, size, weight, height);
}

void BM_ColumnAfresh(benchmark::State& state, const char* text, int x, int y, int size, int weight, int height = 208)
{
    column(state, true, text, x, y, size, weight, height);
}

// Fourteen characters: the success comment, and the same count at the
// title's size on a surface tall enough for all of them (14 x 34 = 476
// rows; the display's 208 would skip the last eight).
BENCHMARK_CAPTURE(BM_Column, comment_14_chars_size_12, "「中々、良い筋をしておる。」", 243, 12, 12, 700)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Column, kanji_14_chars_size_34, "実際に刀を振り回してはいけま", 251, 0, 34, 700, 480)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Column, title_size_34_bold, "=灯影斬=", 251, 0, 34, 700)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColumnAfresh, comment_14_chars_size_12, "「中々、良い筋をしておる。」", 243, 12, 12, 700)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColumnAfresh, kanji_14_chars_size_34, "実際に刀を振り回してはいけま", 251, 0, 34, 700, 480)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ColumnAfresh, title_size_34_bold, "=灯影斬=", 251, 0, 34, 700)->Unit(benchmark::kMicrosecond);

// Finding and opening the face, done once at start-up.
void BM_OpenFace(benchmark::State& state)
{
    for (auto _ : state) {
        std::string error;
        auto font = match_vertical_font(texts::all, &error);
        benchmark::DoNotOptimize(font.get());
    }
}
BENCHMARK(BM_OpenFace)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace toeizan
