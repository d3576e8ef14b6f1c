#pragma once

#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/vertical_text.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace toeizan {

struct LeafPoint {
    float x;
    float y;
};

// All lasting state of the game, in declaration order. Everything starts at
// zero when the window is created.
struct GameState {
    float pivot_x = 0;
    float pivot_y = 0;
    std::array<LeafPoint, 2> leaf_pos{};  // [0] the leaf, later its left half; [1] the right half
    float fall_speed = 0;
    float swing_speed = 0;         // never 0 once an attempt has begun; sign = direction
    std::uint8_t swing_angle = 0;  // 0..35
    std::uint8_t swing_count = 0;
    bool edge_flag = false;
    float angle_unit = 0;            // pi/18
    std::uint8_t lamp_state = 0;     // bit i set: lamp i steady; all_lamps_steady
    std::uint8_t flicker_count = 0;  // 0..4
    std::uint8_t lamp_spread = 0;
    std::uint8_t player_x = 0;      // multiple of 16 in 0..224
    std::uint8_t player_mode = 0;   // mode_ready, mode_dash, mode_slash, mode_spent
    std::uint8_t player_frame = 0;  // 0..6, frame_standing ...
    std::uint8_t night = 0;         // 1..255 playing; 0 back to the title
    std::uint8_t best_night = 0;
    std::uint8_t tries_left = 0;  // 2, 1, 0
};

// Watches the game for the replay tool; the game itself needs none.
class GameObserver {
public:
    virtual void on_frame(const GameState&) {}
    virtual void on_text(int /*Ix*/, int /*Iy*/, std::string_view /*Pst*/, Colorref /*Cc*/, int /*Sz*/, int /*Wi*/) {}
    virtual void on_clear() {}
    virtual void on_wait_for_space() {}
    // A wait begins: each call of wait(), and each pump of a wait for Space.
    // A key handled in its pumps belongs to it.
    virtual void on_wait() {}

protected:
    ~GameObserver() = default;
};

// One frame of an attempt lasts more than this many milliseconds: about 15
// a second.
constexpr std::int32_t frame_ms = 66;

// Values of player_mode.
constexpr std::uint8_t mode_ready = 0;  // standing at the start, waiting for Space
constexpr std::uint8_t mode_dash = 1;   // Space held: running left
constexpr std::uint8_t mode_slash = 2;  // Space released: the cut, the only mode in which the leaf is cut
constexpr std::uint8_t mode_spent = 3;  // the cut is over or the left end reached; keys are ignored

// Sprite frames of the player (player_frame); 2 to 4 are the cut.
constexpr std::uint8_t frame_standing = 0;
constexpr std::uint8_t frame_dashing = 1;
constexpr std::uint8_t frame_after_cut = 5;
constexpr std::uint8_t frame_left_end = 6;

// lamp_state with all three lamps steady: bit i stands for lamp i.
constexpr std::uint8_t all_lamps_steady = 7;

// Display size; the scene and light layers match it.
constexpr int screen_width = 256;
constexpr int screen_height = 208;

// Row of the leaf's corner once it lies on the street.
constexpr int ground_row = 184;

// The game window: its state, its four surfaces and the game's procedures.
class Form1 final : public WindowHandlers {
public:
    explicit Form1(Platform& platform);
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    void set_observer(GameObserver* observer) { observer_ = observer; }

    // Start-up: builds the stage, then enters the title flow; never returns.
    [[noreturn]] void Form_Load();
    // The start-up steps before the title flow: font, surfaces, sprite sheet,
    // scene, generator, angle unit. Ends the process on a missing resource.
    void load_stage();

    void main_screen();
    void wait(std::int32_t Bt, std::int32_t Wt);
    void hit_spc();
    void tate_print(int Ix, int Iy, std::string_view Pst, Colorref Cc = white, int Sz = 12, int Wi = 0,
                    std::uint8_t Dc = 0);
    [[noreturn]] void title();
    void streetlamp();
    void leaf();
    void game_main();
    void clear_display();

    // Window handlers, run from inside the event pump.
    void Form_KeyUp(std::int16_t KeyCode, std::int16_t Shift);
    void Form_Unload();

    GameState st;
    // PicScreen[0] display, [1] scene layer, [2] light layer.
    std::array<Surface, 3> PicScreen;
    Surface PicGrp;  // the sprite sheet

    Surface& display() { return PicScreen[0]; }
    Surface& scene() { return PicScreen[1]; }
    Surface& light() { return PicScreen[2]; }

private:
    void on_key_up(std::int16_t key_code, std::int16_t shift) override { Form_KeyUp(key_code, shift); }
    void on_close_request() override { Form_Unload(); }

    // The end of an attempt, once its frame loop is over.
    void attempt_outcome(bool hit);

    Platform& platform_;
    std::unique_ptr<VerticalFont> font_;
    GameObserver* observer_ = nullptr;
    // The tick of the latest Esc, once the farewell is showing.
    std::optional<std::int32_t> farewell_from_;
};

}  // namespace toeizan
