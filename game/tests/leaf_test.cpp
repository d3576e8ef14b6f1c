#include "attempt_driver.h"
#include "rounding.h"
#include "swing_circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace toeizan {
namespace {

using testing::GameFixture;
using testing::leaf_image_x;
using testing::leaf_mask_x;
using testing::leaf_scratch_x;

// The state as the attempt itself sets it up on the given night, just before
// the leaf's first step: the attempt runs until the leaf first draws a random
// number, and the generator is seeded afresh, as start-up left it.
void start_attempt(GameFixture& g, std::uint8_t night = 1)
{
    struct FirstDraw {};
    g.form.st.night = night;
    GameState at_start;
    const auto previous = g.platform.on_draw;
    g.platform.on_draw = [&](double) {
        at_start = g.form.st;
        throw FirstDraw{};
    };
    try {
        g.form.game_main();
    } catch (const FirstDraw&) {
    }
    g.platform.on_draw = previous;
    g.platform.seed_random();
    g.form.st = at_start;
}

// The clean scene with the leaf drawn where the state says it is.
Surface scene_with_leaf(const Surface& clean, const GameFixture& g)
{
    const auto& p = g.form.st.leaf_pos[0];
    return testing::with_sprite(clean, g.form.PicGrp, round_even(p.x), round_even(p.y), 8, leaf_image_x, leaf_mask_x);
}

// Records the random numbers the leaf draws.
struct Draws {
    explicit Draws(GameFixture& g)
    {
        g.platform.on_draw = [this](double r) { values.push_back(r); };
    }
    std::vector<double> values;
};

TEST(Leaf, FirstStepOfNightOneLandsJustBesideTheStartByDirection)
{
    bool seen_kept = false, seen_reversed = false;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GameFixture g(seed);
        Draws draws(g);
        start_attempt(g);
        testing::paint_telltale_art(g);
        const Surface clean = g.form.scene();

        g.form.leaf();

        // A new swing: the length first, then the direction, both drawn.
        ASSERT_EQ(draws.values.size(), 2u);
        const bool reversed = std::floor(draws.values[1] * 2) == 1;
        (reversed ? seen_reversed : seen_kept) = true;
        const auto& s = g.form.st;
        EXPECT_EQ(s.swing_count, std::floor(draws.values[0] * 72) + 1);
        EXPECT_EQ(s.swing_speed, reversed ? -0.5f : 0.5f);
        EXPECT_NEAR(s.leaf_pos[0].x, reversed ? 111.3 : 112.7, 0.05);
        EXPECT_NEAR(s.leaf_pos[0].y, 3.8, 0.05);
        EXPECT_EQ(round_even(s.leaf_pos[0].x), reversed ? 111 : 113);
        EXPECT_EQ(round_even(s.leaf_pos[0].y), 4);
        EXPECT_FALSE(s.edge_flag);

        // Nothing erased at y 0: the scene is the clean one plus the leaf, and
        // the scratch cell holds what lay under it.
        const Surface& scene = g.form.scene();
        EXPECT_EQ(testing::describe_difference(scene, scene_with_leaf(clean, g)), "none");
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(g.form.PicGrp.pixel(leaf_scratch_x + x, y), clean.pixel(113 - 2 * reversed + x, 4 + y));
        }
    }
    EXPECT_TRUE(seen_kept && seen_reversed) << "the seeds should give both directions";
}

struct LoopCase {
    const char* name;
    float swing_speed;
    std::uint8_t start_angle;
    float start_offset_x;  // leaf x - centre x at that angle
};

// Without a new swing the leaf goes once round its circle in 36 steps: down
// first, then up over the top, while the centre drifts and sinks.
TEST(Leaf, ASwingWithoutANewChoiceGoesRoundInThirtySixSteps)
{
    const LoopCase cases[] = {
        {"rightwards from the left of the circle", 0.5f, 0, -16},
        {"leftwards from the right of the circle", -0.5f, 18, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture g;
        Draws draws(g);
        auto& s = g.form.st;
        s.fall_speed = 1;
        s.swing_speed = c.swing_speed;
        s.swing_angle = c.start_angle;
        s.swing_count = 100;
        s.edge_flag = false;
        s.pivot_x = 100;
        s.pivot_y = 60;
        s.leaf_pos[0] = {100 + c.start_offset_x, 60};
        const LeafPoint start = s.leaf_pos[0];
        const float direction = c.swing_speed > 0 ? 1.f : -1.f;

        float previous_dx = c.start_offset_x;
        for (int k = 1; k <= 36; ++k) {
            SCOPED_TRACE("step " + std::to_string(k));
            g.form.leaf();
            const double dx = s.leaf_pos[0].x - s.pivot_x;
            const double dy = s.leaf_pos[0].y - s.pivot_y;
            EXPECT_NEAR(std::hypot(dx, dy), 16, 1e-4);
            if (k < 18) {
                EXPECT_GT(dy, 0) << "the first half of the turn runs below the centre";
            }
            if (k > 18 && k < 36) {
                EXPECT_LT(dy, 0) << "the second half runs over the top";
            }
            // Across the circle in the drift's direction, then back.
            if (k <= 18) {
                EXPECT_GT(direction * (dx - previous_dx), 0);
            } else {
                EXPECT_LT(direction * (dx - previous_dx), 0);
            }
            previous_dx = static_cast<float>(dx);
        }
        EXPECT_EQ(s.swing_angle, c.start_angle);
        EXPECT_NEAR(s.leaf_pos[0].x, start.x + 36 * c.swing_speed, 1e-3);
        EXPECT_NEAR(s.leaf_pos[0].y, start.y + 36, 1e-3);
        EXPECT_EQ(s.swing_count, 64);
        EXPECT_TRUE(draws.values.empty());
    }
}

// The written-out circle must be exactly what this machine's libm gives, so
// that the desktop game moves as it always did; the start-up angle_unit is
// the one it was written for.
TEST(Leaf, TheSwingCircleTableIsTheLibmCircleAtTheStartUpAngleUnit)
{
    GameFixture g;
    ASSERT_EQ(g.form.st.angle_unit, swing_angle_unit);
    for (int k = 0; k < 36; ++k) {
        SCOPED_TRACE("swing_angle " + std::to_string(k));
        const double a = double{swing_angle_unit} * (54 - k);
        EXPECT_EQ(swing_circle[static_cast<std::size_t>(k)].cos, std::cos(a));
        EXPECT_EQ(swing_circle[static_cast<std::size_t>(k)].sin, std::sin(a));
    }
}

struct MarginCase {
    const char* name;
    float swing_speed;  // towards the margin
    float pivot_x;      // the next step would put the leaf beyond it
    float held_x;
};

TEST(Leaf, ALeafAtASideMarginTurnsBackOnItsNextStep)
{
    const MarginCase cases[] = {
        {"left margin", -0.5f, -5.5f, 15},
        {"right margin", 0.5f, 215.5f, 208},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture g;
        Draws draws(g);
        auto& s = g.form.st;
        testing::paint_telltale_art(g);
        const Surface clean = g.form.scene();
        start_attempt(g);
        g.form.leaf();

        // Head for the margin with a long swing still to go: the step to 18
        // puts the leaf 16 pixels right of its centre.
        s.swing_speed = c.swing_speed;
        s.swing_count = 50;
        s.swing_angle = c.swing_speed > 0 ? 17 : 19;
        s.pivot_x = c.pivot_x;
        g.form.leaf();
        EXPECT_EQ(s.leaf_pos[0].x, c.held_x);
        EXPECT_TRUE(s.edge_flag);
        EXPECT_EQ(testing::describe_difference(g.form.scene(), scene_with_leaf(clean, g)), "none");

        // The flag forces a new swing the other way, whatever the draw says.
        draws.values.clear();
        g.form.leaf();
        EXPECT_EQ(draws.values.size(), 2u);
        EXPECT_EQ(s.swing_speed, -c.swing_speed);
        EXPECT_FALSE(s.edge_flag) << "the flag lasts one step";
        EXPECT_EQ(testing::describe_difference(g.form.scene(), scene_with_leaf(clean, g)), "none");

        // And the leaf goes on away from the margin.
        const float before = s.leaf_pos[0].x;
        for (int k = 0; k < 5; ++k)
            g.form.leaf();
        EXPECT_GT(-c.swing_speed * (s.leaf_pos[0].x - before), 0);
    }
}

// Whole falls on every night speed from many seeds: the leaf stays on the
// street, ends on row 184, and every step leaves exactly one leaf in the
// scene.
TEST(Leaf, StaysOnTheStreetAndLeavesOnlyItselfInTheScene)
{
    int margin_touches = 0;
    std::mt19937 pick(7);
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        const int night = std::uniform_int_distribution<int>(1, 16)(pick);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", night " + std::to_string(night));
        GameFixture g(seed);
        auto& s = g.form.st;
        testing::paint_telltale_art(g);
        const Surface clean = g.form.scene();
        start_attempt(g, static_cast<std::uint8_t>(night));
        int steps = 0;
        while (s.leaf_pos[0].y < 184) {
            ASSERT_LT(++steps, 1000) << "the leaf never landed";
            g.form.leaf();
            const auto& p = s.leaf_pos[0];
            ASSERT_GE(p.x, 15) << "step " << steps;
            ASSERT_LE(p.x, 208) << "step " << steps;
            ASSERT_GT(p.y, 0) << "step " << steps;
            ASSERT_LE(p.y, 184) << "step " << steps;
            ASSERT_LE(s.swing_angle, 35) << "step " << steps;
            ASSERT_NE(s.swing_speed, 0) << "step " << steps;
            margin_touches += s.edge_flag;
            ASSERT_EQ(testing::describe_difference(g.form.scene(), scene_with_leaf(clean, g)), "none")
                << "step " << steps;
        }
        EXPECT_EQ(s.leaf_pos[0].y, 184);
    }
    EXPECT_GT(margin_touches, 0) << "some falls should touch a margin";
}

}  // namespace
}  // namespace toeizan
