#include "platform/headless/headless_platform.h"
#include "rounding.h"
#include "toeizan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace toeizan {
namespace {

// A frame of the attempt lasts just over 66 ms: the budget that one frame's
// work, measured here, shares with the pacing wait.
constexpr double frame_budget_s = 0.066;

// One frame of the attempt loop as game_main runs it, but for the pacing
// wait: both key queries, the run, the leaf's step, the cut test, a lamp
// flicker (so the light layer is redrawn, its dearest case) and compositing
// with the present. Night 1: the widest cones.
void BM_AttemptFrame(benchmark::State& state)
{
    HeadlessPlatform platform(1);
    Form1 form(platform);
    form.load_stage();
    GameState& s = form.st;
    s.fall_speed = 1;
    s.swing_speed = 0.5f;
    s.lamp_spread = 255;
    s.player_mode = 1;
    s.player_frame = 1;
    s.player_x = 224;
    auto start_leaf = [&s] {
        s.leaf_pos[0] = {112, 0};
        s.swing_count = 0;
        s.edge_flag = false;
    };
    start_leaf();
    std::uint8_t flicker = 0;
    bool hit = false;

    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const bool p1 = platform.space_key();
        const bool p2 = platform.space_key();
        benchmark::DoNotOptimize(p1 && p2);
        s.player_x = static_cast<std::uint8_t>(s.player_x == 0 ? 224 : s.player_x - 16);

        form.leaf();
        if (s.leaf_pos[0].y > 183) {
            // Lift the landed leaf off the street and start it again.
            bit_blt(form.scene(), round_even(s.leaf_pos[0].x), 184, 8, 8, form.PicGrp, 72, 0, Rop::SrcCopy);
            start_leaf();
        }
        const double x = s.leaf_pos[0].x, y = s.leaf_pos[0].y;
        hit = s.player_x - 8 < x && x < s.player_x + 24 && 147 < y && y < 167;
        benchmark::DoNotOptimize(hit);

        s.lamp_state = 2;
        s.flicker_count = static_cast<std::uint8_t>(flicker++ % 4);
        form.streetlamp();
        form.main_screen();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    // Per cent of the frame budget one frame takes.
    state.counters["budget_pct"] = 100 * took.count() / static_cast<double>(state.iterations()) / frame_budget_s;
}
BENCHMARK(BM_AttemptFrame);

}  // namespace
}  // namespace toeizan
