#include "platform/surface.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>
#include <vector>

namespace toeizan {
namespace {

// The surfaces of one frame: display, light and scene layers of 256 x 208,
// and a sprite sheet of the shipped size.
struct Frame {
    Surface display{256, 208, black};
    Surface light{256, 208, black};
    Surface scene{256, 208, rgb(0, 0, 64)};
    Surface sheet{224, 72, white};

    Frame()
    {
        light.fill_color = white;
        light.fore_color = white;
        const Point cone[] = {{168, 0}, {128, 207}, {231, 207}, {191, 0}};
        light.polygon(cone);
        for (int y = 96; y < 208; ++y)
            scene.fill_rect(0, y, 256, 1, rgb(static_cast<std::uint8_t>(y), 40, 64));
        sheet.fill_rect(0, 8, 224, 32, rgb(200, 30, 30));
    }
};

// What compositing does each frame: light copied over the display, the scene
// ANDed in, then the player's mask and image. Between frames the player runs;
// while the lamps flicker, the light layer is redrawn too (night 1's wide
// cones turned between solid and hatched).
enum class Frames { player_running, lamps_flickering };

void BM_CompositeFrame(benchmark::State& state, Frames frames)
{
    Frame f;
    f.light.fill_color = white;
    int player_x = 224;
    bool hatched = false;
    for (auto _ : state) {
        if (frames == Frames::lamps_flickering) {
            f.light.clear();
            f.light.fill_style = hatched ? FillStyle::DiagonalCross : FillStyle::Solid;
            const Point cone[] = {{168, 0}, {168 - 255, 207}, {191 + 255, 207}, {191, 0}};
            f.light.polygon(cone);
            hatched = !hatched;
        }
        bit_blt(f.display, 0, 0, 255, 208, f.light, 0, 0, Rop::SrcCopy);
        bit_blt(f.display, 0, 0, 255, 208, f.scene, 0, 0, Rop::SrcAnd);
        bit_blt(f.display, player_x, 159, 32, 32, f.sheet, 32, 40, Rop::SrcAnd);
        bit_blt(f.display, player_x, 159, 32, 32, f.sheet, 32, 8, Rop::SrcInvert);
        benchmark::DoNotOptimize(std::as_const(f.display).pixels().data());
        benchmark::ClobberMemory();
        player_x = player_x == 0 ? 224 : player_x - 16;
    }
    state.SetBytesProcessed(state.iterations() * 2 * 255 * 208 * 4);
}
BENCHMARK_CAPTURE(BM_CompositeFrame, player_running, Frames::player_running);
BENCHMARK_CAPTURE(BM_CompositeFrame, lamps_flickering, Frames::lamps_flickering);

// The floor: copying the same bytes the two big blocks read, row by row.
void BM_MemcpyOfTheSameBytes(benchmark::State& state)
{
    Frame f;
    const std::size_t row = 255 * sizeof(Colorref);
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const Surface& src = pass == 0 ? f.light : f.scene;
            for (int y = 0; y < 208; ++y)
                std::memcpy(f.display.pixels().data() + y * 256, src.pixels().data() + y * 256, row);
        }
        benchmark::DoNotOptimize(f.display.pixels().data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * 255 * 208 * 4);
}
BENCHMARK(BM_MemcpyOfTheSameBytes);

// The same amount as two flat memcpy calls, without the row structure.
void BM_FlatMemcpy(benchmark::State& state)
{
    Frame f;
    std::vector<Colorref> out(255 * 208);
    const std::size_t bytes = out.size() * sizeof(Colorref);
    for (auto _ : state) {
        std::memcpy(out.data(), f.light.pixels().data(), bytes);
        std::memcpy(out.data(), f.scene.pixels().data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * 255 * 208 * 4);
}
BENCHMARK(BM_FlatMemcpy);

// The light layer's redraw during a flicker: three hatched cones at the
// widest spread, most of them clipped.
void BM_ThreeWideHatchedCones(benchmark::State& state)
{
    Surface light(256, 208, black);
    light.fill_color = white;
    light.fore_color = white;
    light.fill_style = FillStyle::DiagonalCross;
    for (auto _ : state) {
        light.clear();
        for (int i = 0; i < 3; ++i) {
            const int c = 64 * i;
            const Point cone[] = {{168 - c, 0}, {168 - c - 255, 207}, {191 - c + 255, 207}, {191 - c, 0}};
            light.polygon(cone);
        }
        benchmark::DoNotOptimize(light.pixels().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ThreeWideHatchedCones);

}  // namespace
}  // namespace toeizan
