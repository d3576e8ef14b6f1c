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
// an attempt; the first one broken, or empty.
std::string broken_invariant(const GameState& s, const GameState& before, std::uint8_t night)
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
    if (s.swing_speed == 0 || std::abs(s.swing_speed) != static_cast<float>(0.5 * ((night - 1) % 8 + 1)))
        return fail("swing_speed the night's, either way");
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
// invariants and the scene holds the street plus the leaf (or its halves),
// each attempt ends as its frames say it must, and leaves the street clean.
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
            bool held = false, could_cut = false;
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
                    if (auto broken = broken_invariant(s, before, night); !broken.empty())
                        failure = frame + broken;
                    const double x = s.leaf_pos[0].x, y = s.leaf_pos[0].y;
                    could_cut |= s.player_mode == mode_slash && s.player_x - 8 < x && x < s.player_x + 24 && 147 < y && y < 167;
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
            EXPECT_EQ(testing::describe_difference(g.form.scene(), clean), "none") << "street after the attempt";
            if (could_cut) {
                ++successes;
                EXPECT_EQ(st.night, night == 255 ? 255 : night + 1);
                EXPECT_EQ(st.tries_left, 2);
                EXPECT_EQ(st.best_night, std::max(best, night));
                EXPECT_EQ(fall_row, 185);
            } else {
                EXPECT_EQ(st.night, tries > 0 ? night : 0);
                EXPECT_EQ(st.tries_left, tries > 0 ? tries - 1 : 0);
                EXPECT_EQ(st.best_night, best);
                EXPECT_EQ(fall_row, 0);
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
