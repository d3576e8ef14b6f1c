#include "toeizan.h"

#include "platform/utf8.h"
#include "rounding.h"
#include "sprite_sheet.h"
#include "texts.h"

#include <cmath>
#include <cstddef>
#include <string_view>

namespace toeizan {

namespace {

// The player starts 14 runs of 16 pixels from the left end.
constexpr std::uint8_t player_start_x = 224;
constexpr std::uint8_t player_step = 16;

constexpr std::uint8_t flicker_frames = 4;

constexpr std::int32_t cut_pause_ms = 1000;
constexpr std::int32_t fall_row_ms = 33;

// The halves of the leaf: half h lies at these sheet columns + 4h.
constexpr int half_image_x = sheet::leaf_image_x;
constexpr int half_mask_x = sheet::leaf_mask_x;
constexpr int half_scratch_x = sheet::leaf_scratch_x;
using sheet::half_width;
using sheet::leaf_size;

constexpr Colorref dark_green = rgb(0, 68, 0);
constexpr Colorref green = rgb(0, 136, 0);
constexpr Colorref verdict_pink = rgb(255, 204, 204);

}  // namespace

void Form1::game_main()
{
    bool running = true;
    bool hit = false;
    st.player_mode = mode_ready;
    st.player_x = player_start_x;
    st.player_frame = frame_standing;
    st.leaf_pos[0] = {112, 0};

    // Every eighth night the leaf falls faster and its swing starts slow
    // again; the cones narrow with every night; the lamps flicker more often
    // over each four nights. Night 0 is not a night to play: it stands for 1
    // rather than dividing by zero.
    const int n = st.night == 0 ? 1 : st.night;
    st.fall_speed = static_cast<float>(1 + 0.2 * ((n - 1) / 8));
    st.swing_speed = static_cast<float>(0.5 * ((n - 1) % 8 + 1));
    st.swing_count = 0;
    st.edge_flag = false;
    st.lamp_state = all_lamps_steady;
    st.lamp_spread = static_cast<std::uint8_t>(255 / n);
    const auto flicker_interval = static_cast<std::uint8_t>(round_even(37.5 - (n - 1) % 4 * 7.5));
    std::uint8_t flicker_timer = 0;
    bool lamp_dirty = true;

    while (running) {
        const std::uint32_t start = platform_.tick_count();

        const bool p1 = platform_.space_key();
        const bool p2 = platform_.space_key();
        // One step at most: ready to dash on a press, dash to slash on the
        // release.
        if ((p1 && st.player_mode == mode_ready) || (!p2 && st.player_mode == mode_dash)) {
            ++st.player_mode;
            if (st.player_mode == mode_dash)
                st.player_frame = frame_dashing;
        }

        if (st.player_mode != mode_ready && st.player_x != 0)
            st.player_x = static_cast<std::uint8_t>(st.player_x - player_step);
        if (st.player_mode == mode_slash)
            ++st.player_frame;
        if (st.player_x == 0) {
            st.player_frame = frame_left_end;
            if (hit)
                running = false;
        }
        // The cut is spent after sprite frames 2, 3 and 4, or at the left end.
        if (st.player_frame >= frame_after_cut)
            st.player_mode = mode_spent;

        // A cut leaf stays where it was cut.
        if (!hit)
            leaf();
        if (st.leaf_pos[0].y > ground_row - 1)
            running = false;

        // The leaf's corner within 32 x 20 pixels around the sword, bounds
        // excluded.
        const double lx = st.leaf_pos[0].x;
        const double ly = st.leaf_pos[0].y;
        if (st.player_mode == mode_slash && st.player_x - 8 < lx && lx < st.player_x + 24 && 147 < ly && ly < 167)
            hit = true;

        if (st.lamp_state != all_lamps_steady) {
            ++st.flicker_count;
            if (st.flicker_count == flicker_frames)
                st.lamp_state = all_lamps_steady;
        } else {
            ++flicker_timer;
            if (flicker_timer == flicker_interval) {
                flicker_timer = 0;
                // 0..6: at least one lamp flickers.
                st.lamp_state = static_cast<std::uint8_t>(std::floor(platform_.random() * 7));
                st.flicker_count = 0;
                lamp_dirty = true;
            }
        }
        // Redrawn on every frame of a flicker and once more as it ends.
        if (lamp_dirty) {
            streetlamp();
            lamp_dirty = st.lamp_state != all_lamps_steady;
        }

        main_screen();
        wait(static_cast<std::int32_t>(start), frame_ms);
    }

    attempt_outcome(hit);
}

void Form1::attempt_outcome(bool hit)
{
    st.lamp_state = all_lamps_steady;
    streetlamp();
    main_screen();

    st.leaf_pos[1].x = static_cast<float>(double{st.leaf_pos[0].x} + half_width);

    if (!hit) {
        // The third failure of a night sends the game back to the title.
        if (st.tries_left > 0)
            --st.tries_left;
        else
            st.night = 0;
    } else {
        wait(static_cast<std::int32_t>(platform_.tick_count()), cut_pause_ms);
        st.player_frame = frame_standing;

        // The halves fall one row a frame, drifting apart. The first erase
        // goes where the whole leaf was drawn: round(y + 1) - 1 is not
        // round(y) when y ends in .5.
        int drawn_y = round_even(st.leaf_pos[0].y);
        for (int y = round_even(double{st.leaf_pos[0].y} + 1); y <= ground_row; ++y) {
            for (int h = 0; h < 2; ++h) {
                LeafPoint& half = st.leaf_pos[static_cast<std::size_t>(h)];
                const int dx = half_width * h;
                bit_blt(scene(), round_even(half.x), drawn_y, half_width, leaf_size, PicGrp, half_scratch_x + dx, 0,
                        Rop::SrcCopy);
                half.x = static_cast<float>(double{half.x} + (h - 0.5));
                const int x = round_even(half.x);
                bit_blt(PicGrp, half_scratch_x + dx, 0, half_width, leaf_size, scene(), x, y, Rop::SrcCopy);
                bit_blt(scene(), x, y, half_width, leaf_size, PicGrp, half_mask_x + dx, 0, Rop::SrcAnd);
                bit_blt(scene(), x, y, half_width, leaf_size, PicGrp, half_image_x + dx, 0, Rop::SrcInvert);
            }
            drawn_y = y;
            main_screen();
            wait(static_cast<std::int32_t>(platform_.tick_count()), fall_row_ms);
        }

        if (st.best_night < st.night)
            st.best_night = st.night;
        if (st.night < 255)
            ++st.night;
        st.tries_left = 2;
    }

    // The leaf, whole or in halves, lies on the street now. The display keeps
    // showing it until the next frame: the panel goes over the last one.
    for (int h = 0; h < 2; ++h) {
        bit_blt(scene(), round_even(st.leaf_pos[static_cast<std::size_t>(h)].x), ground_row, half_width, leaf_size,
                PicGrp, half_scratch_x + half_width * h, 0, Rop::SrcCopy);
    }

    // Each box from its corner to the corner plus its size, both included:
    // the shadow reaches the display's last column and row, 255 and 207.
    Surface& d = display();
    d.fill_box(203, 4, 203 + 52, 4 + 203, dark_green);
    d.fill_box(199, 0, 199 + 52, 0 + 203, green);
    d.fill_box(203, 8, 203 + 44, 8 + 188, white);

    tate_print(242, 68, hit ? mid(texts::verdicts, 3, 2) : mid(texts::verdicts, 1, 2), verdict_pink, 34, 700, 0);
    tate_print(243, 12, hit ? mid(texts::comments, 1, 14) : mid(texts::comments, 15, 14), black, 12, 700, 0);
    tate_print(219, 72, texts::press_space, black, 12, 0, 0);

    hit_spc();
}

}  // namespace toeizan
