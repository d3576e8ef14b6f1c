#include "toeizan.h"

#include "rounding.h"
#include "sprite_sheet.h"
#include "swing_circle.h"

#include <cmath>

namespace toeizan {

namespace {

using sheet::leaf_image_x;
using sheet::leaf_mask_x;
using sheet::leaf_scratch_x;
using sheet::leaf_size;

constexpr double swing_radius = 16;

// Street margins for the leaf's corner: 15..208 across.
constexpr double left_margin = 15;
constexpr double right_margin = 208;
constexpr double ground = ground_row;

}  // namespace

void Form1::leaf()
{
    GameState& s = st;
    LeafPoint& p = s.leaf_pos[0];

    // At y 0 the leaf has not been drawn yet and the scratch cell holds
    // nothing of the scene.
    if (p.y > 0)
        bit_blt(scene(), round_even(p.x), round_even(p.y), leaf_size, leaf_size, PicGrp, leaf_scratch_x, 0,
                Rop::SrcCopy);

    if (s.swing_count != 0 && !s.edge_flag) {
        --s.swing_count;
    } else {
        // 1..72 frames, up to two full turns of 36 steps.
        s.swing_count = static_cast<std::uint8_t>(std::floor(platform_.random() * 36 * 2) + 1);
        // Both numbers are drawn whether or not the margin forces the turn.
        const double turn = platform_.random();
        if (std::floor(turn * 2) == 1 || s.edge_flag)
            s.swing_speed = -s.swing_speed;
        // Start the swing on the side of the centre opposite its drift, so
        // the leaf begins it exactly where it is: 0 is the left of the
        // circle, 18 (half of 36 steps) the right.
        s.swing_angle = s.swing_speed < 0 ? 18 : 0;
        s.pivot_x = static_cast<float>(double{p.x} + sign_of(s.swing_speed) * swing_radius);
        s.pivot_y = p.y;
    }

    s.pivot_x = static_cast<float>(double{s.pivot_x} + double{s.swing_speed});
    s.pivot_y = static_cast<float>(double{s.pivot_y} + double{s.fall_speed});
    s.swing_angle = static_cast<std::uint8_t>((s.swing_angle + sign_of(s.swing_speed) + 36) % 36);

    // 54 steps are one and a half turns: angle 0 lies on the left of the
    // centre, and a rising step count carries the leaf down and around.
    double cos_a, sin_a;
    if (s.angle_unit == swing_angle_unit && s.swing_angle < swing_circle.size()) {
        cos_a = swing_circle[s.swing_angle].cos;
        sin_a = swing_circle[s.swing_angle].sin;
    } else {
        const double a = double{s.angle_unit} * (54 - s.swing_angle);
        cos_a = std::cos(a);
        sin_a = std::sin(a);
    }
    p.x = static_cast<float>(double{s.pivot_x} + swing_radius * cos_a);
    p.y = static_cast<float>(double{s.pivot_y} + swing_radius * sin_a);

    if (p.x < left_margin)
        p.x = static_cast<float>(left_margin);
    if (p.x > right_margin)
        p.x = static_cast<float>(right_margin);
    if (p.y > ground - 1)
        p.y = static_cast<float>(ground);

    // True only for the one step after touching a margin (the pixel next to
    // it counts too), which then forces a new swing the other way.
    s.edge_flag = (p.x < 16 || p.x > 207) && !s.edge_flag;

    const int x = round_even(p.x);
    const int y = round_even(p.y);
    bit_blt(PicGrp, leaf_scratch_x, 0, leaf_size, leaf_size, scene(), x, y, Rop::SrcCopy);
    bit_blt(scene(), x, y, leaf_size, leaf_size, PicGrp, leaf_mask_x, 0, Rop::SrcAnd);
    bit_blt(scene(), x, y, leaf_size, leaf_size, PicGrp, leaf_image_x, 0, Rop::SrcInvert);
}

}  // namespace toeizan
