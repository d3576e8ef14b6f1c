#pragma once

#include "game_fixture.h"
#include "sprite_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace toeizan::testing {

using sheet::leaf_image_x;
using sheet::leaf_mask_x;
using sheet::leaf_scratch_x;

// A sprite drawn over a copy of `under` as the game draws it: mask by AND,
// then image by XOR.
inline Surface with_sprite(Surface under, const Surface& sheet, int x, int y, int w, int image_x, int mask_x)
{
    bit_blt(under, x, y, w, 8, sheet, mask_x, 0, Rop::SrcAnd);
    bit_blt(under, x, y, w, 8, sheet, image_x, 0, Rop::SrcInvert);
    return under;
}

// Art that shows every misplaced pixel: a scene whose every pixel differs
// from its neighbours, and a leaf opaque in all its rows and columns (its four
// corners see-through) that differs pixel by pixel from the scene. The
// shipped art's plain tiles and small leaf would hide a row drawn or erased
// one off.
inline void paint_telltale_art(GameFixture& g)
{
    Surface& scene = g.form.scene();
    for (int y = 0; y < scene.height(); ++y) {
        for (int x = 0; x < scene.width(); ++x)
            scene.set_pixel(x, y, rgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 64));
    }
    Surface& sheet = g.form.PicGrp;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool corner = (x == 0 || x == 7) && (y == 0 || y == 7);
            sheet.set_pixel(leaf_mask_x + x, y, corner ? white : black);
            sheet.set_pixel(
                leaf_image_x + x, y,
                corner ? black : rgb(200, static_cast<std::uint8_t>(30 * x), static_cast<std::uint8_t>(30 * y + 1)));
        }
    }
}

// Where two surfaces of one size first differ, or nothing.
inline std::optional<Point> first_difference(const Surface& a, const Surface& b)
{
    if (std::ranges::equal(a.pixels(), b.pixels()))
        return std::nullopt;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return Point{x, y};
        }
    }
    return std::nullopt;
}

inline std::string describe_difference(const Surface& got, const Surface& want)
{
    const auto at = first_difference(got, want);
    if (!at)
        return "none";
    char buf[96];
    std::snprintf(buf, sizeof buf, "first at (%d, %d): got %06X, want %06X", at->x, at->y, got.pixel(at->x, at->y),
                  want.pixel(at->x, at->y));
    return buf;
}

// A leaf, or half of one, as drawn on the scene.
struct LeafSprite {
    int x, y;
    int w;  // 8, or 4 for a half
    int image_x, mask_x;
};

// Whether the scene is the clean one with the given sprites drawn over it,
// checked in place: cheap enough for every frame of a long run.
inline std::string describe_scene_difference(const Surface& scene, const Surface& clean, const Surface& sheet,
                                             std::initializer_list<LeafSprite> sprites)
{
    const auto w = static_cast<std::size_t>(scene.width());
    for (int y = 0; y < scene.height(); ++y) {
        bool covered = false;
        for (const auto& s : sprites)
            covered |= y >= s.y && y < s.y + 8;
        const auto row = static_cast<std::size_t>(y) * w;
        if (!covered &&
            std::equal(scene.pixels().begin() + row, scene.pixels().begin() + row + w, clean.pixels().begin() + row))
            continue;
        for (int x = 0; x < scene.width(); ++x) {
            Colorref want = clean.pixel(x, y);
            for (const auto& s : sprites) {
                if (x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + 8)
                    want =
                        (want & sheet.pixel(s.mask_x + x - s.x, y - s.y)) ^ sheet.pixel(s.image_x + x - s.x, y - s.y);
            }
            if (scene.pixel(x, y) != want) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "first at (%d, %d): got %06X, want %06X", x, y, scene.pixel(x, y), want);
                return buf;
            }
        }
    }
    return "none";
}

struct TextCall {
    int Ix, Iy;
    std::string text;
    Colorref Cc;
    int Sz, Wi;
    bool operator==(const TextCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TextCall& t)
{
    return os << '"' << t.text << "\" at (" << t.Ix << ", " << t.Iy << ") colour " << std::hex << t.Cc << std::dec
              << " size " << t.Sz << " weight " << t.Wi;
}

struct FrameRecord {
    GameState st;
    std::uint32_t ms;  // clock when the frame was composited
};

// Plays attempts on a GameFixture: records every composited frame and every
// text, runs a hook at each frame (before its wait, so keys scheduled there
// reach the next frame), and answers the result panel's wait for Space.
class AttemptDriver : public GameObserver {
public:
    explicit AttemptDriver(GameFixture& g) : g_(g)
    {
        g_.form.set_observer(this);
        g_.platform.set_idle_limit(3'600'000);
    }
    ~AttemptDriver() { g_.form.set_observer(nullptr); }
    AttemptDriver(const AttemptDriver&) = delete;
    AttemptDriver& operator=(const AttemptDriver&) = delete;

    // Schedules a key event `delay` ms from now, never before one already
    // scheduled.
    void key(InputKind kind, std::uint32_t delay = 1)
    {
        last_ = std::max(last_ + 1, g_.platform.now() + delay);
        g_.platform.schedule(last_, kind);
    }
    // Space held from the attempt's first frame on.
    void hold_space_from_start()
    {
        last_ = g_.platform.now();
        g_.platform.schedule(last_, InputKind::SpaceDown);
    }

    // One attempt of the given night with the given tries and best night.
    void play(std::uint8_t night = 1, std::uint8_t tries_left = 2, std::uint8_t best_night = 0)
    {
        g_.form.st.night = night;
        g_.form.st.tries_left = tries_left;
        g_.form.st.best_night = best_night;
        play_on();
    }
    // One attempt with the state as it is.
    void play_on()
    {
        frames.clear();
        texts.clear();
        prompt_display.reset();
        started_ms = g_.platform.now();
        g_.form.game_main();
    }

    // Frames in which the halves of a cut leaf fall: the player stands at
    // the left end, which no frame of the loop shows.
    std::vector<FrameRecord> fall_frames() const
    {
        std::vector<FrameRecord> out;
        for (const auto& f : frames) {
            if (f.st.player_x == 0 && f.st.player_frame == frame_standing)
                out.push_back(f);
        }
        return out;
    }

    void on_frame(const GameState& s) override
    {
        frames.push_back({s, g_.platform.now()});
        last_display = g_.form.display();
        if (at_frame)
            at_frame(static_cast<int>(frames.size()) - 1, g_.form.st);
    }
    void on_text(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi) override
    {
        texts.push_back({Ix, Iy, std::string(Pst), Cc, Sz, Wi});
    }
    void on_wait_for_space() override
    {
        prompt_display = g_.form.display();
        prompt_scene = g_.form.scene();
        // Let go of a held key, then press and release.
        key(InputKind::SpaceUp);
        key(InputKind::SpaceDown);
        key(InputKind::SpaceUp);
    }

    // Runs at every composited frame with its index from 0 and the live state.
    std::function<void(int, GameState&)> at_frame;

    std::vector<FrameRecord> frames;
    std::vector<TextCall> texts;
    Surface last_display;                   // as at the last composited frame
    std::optional<Surface> prompt_display;  // as the result panel waits for Space
    Surface prompt_scene;
    std::uint32_t started_ms = 0;

private:
    GameFixture& g_;
    std::uint32_t last_ = 0;
};

// Sets the leaf's course so that its next step puts its corner exactly at
// (x, y), on the right of its swing circle with no new swing due. The leaf
// is erased and drawn by that step as by any other.
inline void steer_next_step(GameState& s, float x, float y)
{
    s.swing_count = 200;
    s.edge_flag = false;
    s.swing_speed = std::abs(s.swing_speed);
    s.swing_angle = 17;  // the step makes it 18: straight right of the centre
    s.pivot_x = static_cast<float>(double{x} - 16 - s.swing_speed);
    s.pivot_y = static_cast<float>(double{y} - s.fall_speed);
}

// Player x on loop frame k (from 0) with Space held from the first frame:
// 16 pixels further left each frame from 224.
constexpr int dash_x(int k)
{
    return std::max(0, 224 - 16 * (k + 1));
}

}  // namespace toeizan::testing
