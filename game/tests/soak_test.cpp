#include "attempt_driver.h"
#include "rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace toeizan {
namespace {

using testing::AttemptDriver;
using testing::GameFixture;

// Every invariant of the game state that holds on every composited frame of
// an attempt before a cut leaf falls; the first one broken, or empty. `first`
// is the attempt's first frame.
std::string broken_invariant(const GameState& s, const GameState& before, const GameState& first, std::uint8_t night)
{
    auto fail = [](const char* what) { return std::string(what); };
    if (s.player_x % 16 != 0 || s.player_x > 224)
        return fail("player_x a multiple of 16 in 0..224");
    if (s.player_mode > mode_spent || s.player_frame > frame_left_end)
        return fail("player mode 0..3, frame 0..6");
    if (s.player_mode < before.player_mode || s.player_x > before.player_x)
        return fail("the player never turns back");
    if (s.swing_angle > 35)
        return fail("swing_angle 0..35");
    if (s.swing_count > 72)
        return fail("swing_count up to 72");
    if (s.swing_speed == 0 || std::abs(s.swing_speed) != std::abs(first.swing_speed))
        return fail("swing_speed turns round but keeps its size");
    if (s.fall_speed != first.fall_speed)
        return fail("fall_speed fixed for the attempt");
    if (s.lamp_state > all_lamps_steady || s.flicker_count > 4)
        return fail("lamp_state 0..7, flicker_count 0..4");
    const auto& p = s.leaf_pos[0];
    if (p.x < 15 || p.x > 208)
        return fail("leaf x in 15..208");
    if (p.y <= 0 || p.y > 184)
        return fail("leaf y in (0, 184]");
    if (s.night != night || s.tries_left > 2)
        return fail("night and tries unchanged until the attempt is over");
    return {};
}

// Attempts with random keys on random nights: every frame keeps the state's
// invariants and the scene holds the street plus the leaf (or its halves).
// Whether a cut succeeded is read from what the frames show, never from the
// reach rule: a cut leaf stops on a frame of the slash and never moves again,
// an uncut one falls on every frame until it lands. The bookkeeping of
// nights and tries then follows that outcome, and the street is left clean.
TEST(Soak, RandomAttemptsKeepEveryInvariant)
{
    int attempts = 0, successes = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        GameFixture g(seed);
        AttemptDriver d(g);
        testing::paint_telltale_art(g);
        const Surface clean = g.form.scene();
        std::mt19937 script(static_cast<std::uint32_t>(seed * 7919));
        auto chance = [&script](double p) { return std::uniform_real_distribution<double>(0, 1)(script) < p; };
        auto ms = [&script](int lo, int hi) {
            return static_cast<std::uint32_t>(std::uniform_int_distribution<int>(lo, hi)(script));
        };

        auto& st = g.form.st;
        st.night = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(script));
        if (chance(0.5))
            st.night = static_cast<std::uint8_t>(1 + st.night % 9);
        st.tries_left = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 2)(script));
        st.best_night = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(script));

        for (int a = 0; a < 5; ++a, ++attempts) {
            const std::uint8_t night = st.night, tries = st.tries_left, best = st.best_night;
            SCOPED_TRACE("seed " + std::to_string(seed) + " attempt " + std::to_string(a) + " night " +
                         std::to_string(night));
            std::string failure;
            bool held = false;
            // The frames before the halves fall, and the leaf's last move.
            std::vector<GameState> loop_frames;
            int last_move = -1;
            std::uint8_t mode_at_last_move = mode_ready;
            // Most players aim: press once the leaf is low enough, let go
            // when it looks about level with the sword, or give up some
            // frames later. The others press at random.
            const bool aiming = chance(0.7);
            const double press_at_y = std::uniform_real_distribution<double>(100, 165)(script);
            const double slack = std::uniform_real_distribution<double>(-24, 24)(script);
            int release_in = std::uniform_int_distribution<int>(2, 16)(script);
            GameState before = st;
            before.player_mode = mode_ready;
            before.player_x = 224;
            int fall_row = 0;

            d.at_frame = [&](int k, GameState& s) {
                if (!failure.empty())
                    return;
                const std::string frame = "frame " + std::to_string(k) + ": ";
                const bool falling = s.player_x == 0 && s.player_frame == frame_standing;
                if (!falling) {
                    loop_frames.push_back(s);
                    if (auto broken = broken_invariant(s, before, loop_frames.front(), night); !broken.empty())
                        failure = frame + broken;
                    const double x = s.leaf_pos[0].x, y = s.leaf_pos[0].y;
                    if (loop_frames.size() == 1 || x != before.leaf_pos[0].x || y != before.leaf_pos[0].y) {
                        last_move = k;
                        mode_at_last_move = s.player_mode;
                    }
                    const auto diff = testing::describe_scene_difference(
                        g.form.scene(), clean, g.form.PicGrp,
                        {{round_even(x), round_even(y), 8, testing::leaf_image_x, testing::leaf_mask_x}});
                    if (diff != "none")
                        failure = frame + "scene not the street and the leaf, " + diff;
                } else {
                    if (fall_row == 0)
                        fall_row = round_even(double{s.leaf_pos[0].y} + 1);
                    const auto diff = testing::describe_scene_difference(
                        g.form.scene(), clean, g.form.PicGrp,
                        {{round_even(s.leaf_pos[0].x), fall_row, 4, testing::leaf_image_x, testing::leaf_mask_x},
                         {round_even(s.leaf_pos[1].x), fall_row, 4, testing::leaf_image_x + 4,
                          testing::leaf_mask_x + 4}});
                    if (diff != "none")
                        failure = frame + "scene not the street and the halves, " + diff;
                    ++fall_row;
                }
                before = s;

                if (aiming) {
                    if (!held && s.player_mode == mode_ready && s.leaf_pos[0].y >= press_at_y) {
                        d.key(InputKind::SpaceDown, ms(1, 66));
                        held = true;
                    } else if (held && s.player_mode == mode_dash) {
                        const double x = s.leaf_pos[0].x + slack, y = s.leaf_pos[0].y;
                        const int next_x = s.player_x - 16;
                        const bool level = next_x - 8 < x && x < next_x + 24 && 140 < y && y < 170;
                        if (level || release_in-- == 0) {
                            d.key(InputKind::SpaceUp, ms(1, 66));
                            held = false;
                        }
                    }
                } else if (chance(held ? 0.25 : 0.05)) {
                    d.key(held ? InputKind::SpaceUp : InputKind::SpaceDown, ms(1, 66));
                    held = !held;
                }
                if (!aiming && !held && chance(0.02)) {
                    d.key(InputKind::SpaceDown, ms(1, 30));
                    d.key(InputKind::SpaceUp, ms(31, 66));
                }
            };
            d.play_on();
            held = false;  // the panel's wait let go of it

            ASSERT_EQ(failure, "");
            ASSERT_FALSE(loop_frames.empty());
            EXPECT_EQ(testing::describe_difference(g.form.scene(), clean), "none") << "street after the attempt";
            // The frame loop's last frame, then the outcome's first picture.
            const GameState& end = loop_frames[loop_frames.size() - 2];
            const bool cut = fall_row != 0;
            if (cut) {
                ++successes;
                EXPECT_EQ(mode_at_last_move, mode_slash) << "the leaf stopped on a frame of the slash";
                EXPECT_LT(last_move, static_cast<int>(loop_frames.size()) - 2) << "and stayed there";
                EXPECT_EQ(end.player_x, 0) << "a cut attempt runs on to the left end";
                const int rows = 185 - round_even(double{end.leaf_pos[0].y} + 1);
                EXPECT_GE(rows, 17) << "the halves fall from sword height";
                EXPECT_LE(rows, 37) << "the halves fall from sword height";
                EXPECT_EQ(fall_row, 185) << "down to the street";
                EXPECT_EQ(st.night, night == 255 ? 255 : night + 1);
                EXPECT_EQ(st.tries_left, 2);
                EXPECT_EQ(st.best_night, std::max(best, night));
            } else {
                EXPECT_EQ(last_move, static_cast<int>(loop_frames.size()) - 2) << "an uncut leaf moves every frame";
                EXPECT_GT(end.leaf_pos[0].y, ground_row - 1) << "until it lands";
                EXPECT_EQ(st.night, tries > 0 ? night : 0);
                EXPECT_EQ(st.tries_left, tries > 0 ? tries - 1 : 0);
                EXPECT_EQ(st.best_night, best);
            }
            // As the title does after the third failure.
            if (st.night == 0) {
                st.night = 1;
                st.tries_left = 2;
            }
        }
    }
    RecordProperty("attempts", attempts);
    RecordProperty("successes", successes);
    EXPECT_GT(successes, 0) << "random keys should cut now and then";
    EXPECT_GT(attempts - successes, 0);
}

}  // namespace
}  // namespace toeizan
