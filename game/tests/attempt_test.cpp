#include "attempt_driver.h"
#include "rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace toeizan {
namespace {

using testing::AttemptDriver;
using testing::dash_x;
using testing::FrameRecord;
using testing::GameFixture;
using testing::steer_next_step;
using testing::TextCall;

// A table's rows print as their description.
template <typename Row>
requires requires(const Row& row)
{
    row.name;
}
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// First loop frame on which lamp_state shows a flicker, or -1.
int first_flicker(const std::vector<FrameRecord>& frames)
{
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (frames[k].st.lamp_state != all_lamps_steady)
            return static_cast<int>(k);
    }
    return -1;
}

struct Difficulty {
    std::uint8_t night;
    double fall_speed;
    double swing_speed;
    std::uint8_t lamp_spread;
    int flicker_interval;
};

const Difficulty difficulties[] = {
    {0, 1.0, 0.5, 255, 38},  // not a night to play: taken as night 1, not a division by zero
    {1, 1.0, 0.5, 255, 38}, {2, 1.0, 1.0, 127, 30}, {3, 1.0, 1.5, 85, 22},  {4, 1.0, 2.0, 63, 15},
    {8, 1.0, 4.0, 31, 15},  {9, 1.2, 0.5, 28, 38},  {255, 7.2, 3.5, 1, 22},
};

void PrintTo(const Difficulty& row, std::ostream* os)
{
    *os << "night " << int{row.night};
}

class AttemptDifficulty : public ::testing::TestWithParam<Difficulty> {};

TEST_P(AttemptDifficulty, DifficultyComesFromTheNightNumber)
{
    const Difficulty& row = GetParam();
    GameFixture g;
    AttemptDriver d(g);
    // The leaf held aloft until the first flicker has come.
    d.at_frame = [](int k, GameState& s) {
        if (k < 40)
            steer_next_step(s, 60, 50);
    };
    d.play(row.night);

    ASSERT_FALSE(d.frames.empty());
    const GameState& s = d.frames[0].st;
    EXPECT_EQ(s.fall_speed, static_cast<float>(row.fall_speed));
    // The leaf's first step may have turned the swing round.
    EXPECT_EQ(std::abs(s.swing_speed), static_cast<float>(row.swing_speed));
    EXPECT_EQ(s.lamp_spread, row.lamp_spread);
    EXPECT_EQ(first_flicker(d.frames) + 1, row.flicker_interval);
}

INSTANTIATE_TEST_SUITE_P(Rows, AttemptDifficulty, ::testing::ValuesIn(difficulties),
                         [](const auto& info) { return "night_" + std::to_string(info.param.night); });

// Player x, mode and sprite frame on one loop frame.
struct Pose {
    int x, mode, frame;
    bool operator==(const Pose&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pose& p)
{
    return os << "x " << p.x << " mode " << p.mode << " frame " << p.frame;
}

Pose pose_of(const GameState& s)
{
    return {s.player_x, s.player_mode, s.player_frame};
}

struct PlayerCase {
    const char* name;
    bool hold_from_start;
    // Keys scheduled during the wait of the given frame, reaching the next.
    std::function<void(AttemptDriver&, int)> keys;
    std::vector<Pose> poses;  // loop frames 0, 1, ...
};

std::vector<Pose> holding_to_the_left_end()
{
    std::vector<Pose> p;
    for (int k = 0; k < 13; ++k)
        p.push_back({dash_x(k), mode_dash, frame_dashing});
    for (int k = 13; k < 20; ++k)
        p.push_back({0, mode_spent, frame_left_end});
    return p;
}

const PlayerCase player_cases[] = {
    {"never pressing: standing at the start", false, nullptr,
     std::vector<Pose>(20, Pose{224, mode_ready, frame_standing})},
    {"holding to the left end: 14 runs, the left-end frame, spent", true, nullptr, holding_to_the_left_end()},
    {"press and release inside one frame: a dash, then the cut",
     false,
     [](AttemptDriver& d, int k) {
         if (k == 2) {
             d.key(InputKind::SpaceDown, 10);
             d.key(InputKind::SpaceUp, 20);
         }
     },
     {{224, mode_ready, frame_standing},
      {224, mode_ready, frame_standing},
      {224, mode_ready, frame_standing},
      {208, mode_dash, frame_dashing},
      {192, mode_slash, 2},
      {176, mode_slash, 3},
      {160, mode_slash, 4},
      {144, mode_spent, frame_after_cut},
      {128, mode_spent, frame_after_cut},
      {112, mode_spent, frame_after_cut},
      {96, mode_spent, frame_after_cut},
      {80, mode_spent, frame_after_cut},
      {64, mode_spent, frame_after_cut},
      {48, mode_spent, frame_after_cut},
      {32, mode_spent, frame_after_cut},
      {16, mode_spent, frame_after_cut},
      {0, mode_spent, frame_left_end},
      {0, mode_spent, frame_left_end}}},
    {"release after three dash frames",
     true,
     [](AttemptDriver& d, int k) {
         if (k == 2)
             d.key(InputKind::SpaceUp, 30);
     },
     {{208, mode_dash, frame_dashing},
      {192, mode_dash, frame_dashing},
      {176, mode_dash, frame_dashing},
      {160, mode_slash, 2},
      {144, mode_slash, 3},
      {128, mode_slash, 4},
      {112, mode_spent, frame_after_cut},
      {96, mode_spent, frame_after_cut}}},
    {"release just before the left end: the end cuts the cut short",
     true,
     [](AttemptDriver& d, int k) {
         if (k == 11)
             d.key(InputKind::SpaceUp, 30);
     },
     {{208, mode_dash, frame_dashing},
      {192, mode_dash, frame_dashing},
      {176, mode_dash, frame_dashing},
      {160, mode_dash, frame_dashing},
      {144, mode_dash, frame_dashing},
      {128, mode_dash, frame_dashing},
      {112, mode_dash, frame_dashing},
      {96, mode_dash, frame_dashing},
      {80, mode_dash, frame_dashing},
      {64, mode_dash, frame_dashing},
      {48, mode_dash, frame_dashing},
      {32, mode_dash, frame_dashing},
      {16, mode_slash, 2},
      {0, mode_spent, frame_left_end},
      {0, mode_spent, frame_left_end}}},
};

class AttemptPlayer : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(AttemptPlayer, SpaceMovesThePlayerThroughDashAndCut)
{
    const PlayerCase& c = GetParam();
    GameFixture g;
    AttemptDriver d(g);
    d.at_frame = [&](int k, GameState&) {
        if (c.keys)
            c.keys(d, k);
    };
    if (c.hold_from_start)
        d.hold_space_from_start();
    d.play(1);

    ASSERT_GT(d.frames.size(), 20u);
    std::vector<Pose> got;
    for (std::size_t k = 0; k < c.poses.size(); ++k)
        got.push_back(pose_of(d.frames[k].st));
    EXPECT_EQ(got, c.poses);

    // Every loop frame takes 67 ms of the virtual clock: more than 66.
    EXPECT_EQ(d.frames[0].ms, d.started_ms);
    for (std::size_t k = 1; k < 20; ++k)
        EXPECT_EQ(d.frames[k].ms - d.frames[k - 1].ms, 67u) << "frame " << k;

    // No cut in any of these: the leaf lands and the try is spent.
    EXPECT_EQ(d.frames.back().st.leaf_pos[0].y, 184);
    EXPECT_EQ(g.form.st.night, 1);
    EXPECT_EQ(g.form.st.tries_left, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, AttemptPlayer, ::testing::ValuesIn(player_cases),
                         [](const auto& info) { return testing::row_name(info.param.name); });

// Hold Space from the start and let go so that the slash begins on frame 5,
// with the player at x 128; the leaf steered to given spots on given frames.
struct Cut {
    int release_frame = 5;
    std::vector<std::pair<int, LeafPoint>> steer;  // loop frame, leaf corner there
    std::function<void(int, GameState&)> also;     // run at every frame after that
};

void play_cut(AttemptDriver& d, const Cut& cut, std::uint8_t night = 1, std::uint8_t tries = 2, std::uint8_t best = 0)
{
    d.at_frame = [&d, &cut](int k, GameState& s) {
        if (k == cut.release_frame - 1)
            d.key(InputKind::SpaceUp, 30);
        for (const auto& [frame, at] : cut.steer) {
            if (k == frame - 1)
                steer_next_step(s, at.x, at.y);
        }
        if (cut.also)
            cut.also(k, s);
    };
    d.hold_space_from_start();
    d.play(night, tries, best);
}

bool succeeded(const GameFixture& g, std::uint8_t night)
{
    return g.form.st.night == night + 1 && g.form.st.tries_left == 2;
}

TEST(Attempt, TheCutIsLiveOnExactlyThreeFrames)
{
    // Slash from frame 5 (sprite frames 2, 3, 4 on frames 5, 6, 7); the leaf
    // in the middle of the sword's reach on one frame, far above it after.
    for (int f = 3; f <= 9; ++f) {
        SCOPED_TRACE("leaf at the sword on frame " + std::to_string(f));
        GameFixture g;
        AttemptDriver d(g);
        const float px = static_cast<float>(dash_x(f));
        Cut cut;
        cut.steer = {{f, {px + 8, 157}}, {f + 1, {100, 40}}};
        play_cut(d, cut);
        ASSERT_EQ(d.frames[static_cast<std::size_t>(f)].st.leaf_pos[0].x, px + 8);
        ASSERT_EQ(d.frames[static_cast<std::size_t>(f)].st.leaf_pos[0].y, 157);
        EXPECT_EQ(succeeded(g, 1), f >= 5 && f <= 7);
    }
}

struct BoundCase {
    const char* name;
    float dx;  // leaf corner x - player x
    float y;
    bool cut;
};

// On frame 7, the slash's last, the player stands at x 96.
const BoundCase bound_cases[] = {
    {"x at player - 8", -8, 157, false},
    {"x just inside the left", -7.5f, 157, true},
    {"x at player + 24", 24, 157, false},
    {"x just inside the right", 23.5f, 157, true},
    {"y at 147", 8, 147, false},
    {"y just below 147", 8, 147.5f, true},
    {"y at 167", 8, 167, false},
    {"y just above 167", 8, 166.5f, true},
    {"well above the sword", 8, 120, false},
};

class AttemptCutBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(AttemptCutBounds, TheCutTestExcludesItsBounds)
{
    const BoundCase& c = GetParam();
    GameFixture g;
    AttemptDriver d(g);
    const LeafPoint at{96 + c.dx, c.y};
    Cut cut;
    cut.steer = {{7, at}};
    play_cut(d, cut);
    ASSERT_EQ(d.frames[7].st.leaf_pos[0].x, at.x) << "the steer should be exact";
    ASSERT_EQ(d.frames[7].st.leaf_pos[0].y, at.y) << "the steer should be exact";
    ASSERT_EQ(d.frames[7].st.player_x, 96);
    ASSERT_EQ(d.frames[7].st.player_mode, mode_slash);
    EXPECT_EQ(succeeded(g, 1), c.cut);
}

INSTANTIATE_TEST_SUITE_P(Rows, AttemptCutBounds, ::testing::ValuesIn(bound_cases),
                         [](const auto& info) { return testing::row_name(info.param.name); });

TEST(Attempt, HoldingSpaceToTheLeftEndCannotCut)
{
    GameFixture g;
    AttemptDriver d(g);
    // The leaf right at the sword from frame 10 to 16, as the player dashes
    // past and stands at the end.
    d.at_frame = [](int k, GameState& s) {
        if (k >= 9 && k < 16)
            steer_next_step(s, static_cast<float>(std::max(16, dash_x(k + 1) + 8)), 157);
    };
    d.hold_space_from_start();
    d.play(1);
    EXPECT_EQ(g.form.st.night, 1);
    EXPECT_EQ(g.form.st.tries_left, 1);
    EXPECT_EQ(d.frames.back().st.leaf_pos[0].y, 184);
}

TEST(Attempt, ACutLeafStaysAndTheAttemptEndsAtTheLeftEnd)
{
    GameFixture g;
    AttemptDriver d(g);
    Cut cut;
    cut.steer = {{6, {120, 157}}};
    play_cut(d, cut);
    ASSERT_TRUE(succeeded(g, 1));

    for (int k = 6; k <= 13; ++k) {
        EXPECT_EQ(d.frames[static_cast<std::size_t>(k)].st.leaf_pos[0].x, 120) << "frame " << k;
        EXPECT_EQ(d.frames[static_cast<std::size_t>(k)].st.leaf_pos[0].y, 157) << "frame " << k;
    }
    // Frame 13 reaches x 0 and is the loop's last; frame 14 is the outcome's
    // first picture, all lamps steady, and the halves begin to fall a second
    // later.
    EXPECT_EQ(pose_of(d.frames[13].st), (Pose{0, mode_spent, frame_left_end}));
    EXPECT_EQ(d.frames[14].st.lamp_state, all_lamps_steady);
    EXPECT_EQ(d.frames[14].ms - d.frames[13].ms, 67u);
    EXPECT_EQ(d.frames[15].st.player_frame, frame_standing);
    EXPECT_GT(d.frames[15].ms - d.frames[14].ms, 1000u);
}

struct OutcomeCase {
    const char* name;
    bool cut;
    std::uint8_t night, tries, best;
    std::uint8_t want_night, want_tries, want_best;
};

const OutcomeCase outcome_cases[] = {
    {"failure with tries left", false, 1, 2, 0, 1, 1, 0},
    {"failure with the last try left", false, 5, 1, 3, 5, 0, 3},
    {"third failure: back to the title", false, 5, 0, 3, 0, 0, 3},
    {"failure on night 255", false, 255, 0, 254, 0, 0, 254},
    {"success on night 1", true, 1, 2, 0, 2, 2, 1},
    {"success on the last try keeps a better best", true, 3, 0, 7, 4, 2, 7},
    {"success on night 255 stays at 255", true, 255, 1, 254, 255, 2, 255},
};

class AttemptOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(AttemptOutcome, TheOutcomeSettlesNightTriesAndBest)
{
    const OutcomeCase& c = GetParam();
    GameFixture g;
    AttemptDriver d(g);
    Cut cut;
    if (c.cut)
        cut.steer = {{6, {120, 157}}};
    play_cut(d, cut, c.night, c.tries, c.best);
    EXPECT_EQ(g.form.st.night, c.want_night);
    EXPECT_EQ(g.form.st.tries_left, c.want_tries);
    EXPECT_EQ(g.form.st.best_night, c.want_best);
    EXPECT_EQ(g.form.st.lamp_state, all_lamps_steady);

    const std::vector<TextCall> want_texts{
        {242, 68, c.cut ? "成功" : "失敗", rgb(255, 204, 204), 34, 700},
        {243, 12, c.cut ? "「中々、良い筋をしておる。」" : "「日々、精進じゃ。」", black, 12, 700},
        {219, 72, "空白鍵を押すがよい。", black, 12, 0},
    };
    EXPECT_EQ(d.texts, want_texts);
}

INSTANTIATE_TEST_SUITE_P(Rows, AttemptOutcome, ::testing::ValuesIn(outcome_cases),
                         [](const auto& info) { return testing::row_name(info.param.name); });

struct FallCase {
    const char* name;
    float y;        // where the leaf is cut
    int first_row;  // round(y + 1)
    int rows;       // first_row to 184
};

// The halves fall one row a frame, a little over 33 ms each, drifting half a
// pixel apart a row, with the player standing at the left end; the scene
// holds the clean street and the two halves on every frame, and only the
// street once the attempt is over.
const FallCase fall_cases[] = {
    {"cut at y 150", 150, 151, 34},
    {"cut at y 150.5, drawn at 150", 150.5f, 152, 33},
    {"cut at y 151.5, drawn at 152", 151.5f, 152, 33},
    {"cut at the top of the reach", 147.25f, 148, 37},
    {"cut at the bottom of the reach", 166.75f, 168, 17},
};

class AttemptHalves : public ::testing::TestWithParam<FallCase> {};

TEST_P(AttemptHalves, TheHalvesFallToTheStreetAndLeaveItClean)
{
    const FallCase& c = GetParam();
    GameFixture g;
    AttemptDriver d(g);
    testing::paint_telltale_art(g);
    const Surface clean = g.form.scene();
    ASSERT_GT(c.y, 147);
    Cut cut;
    cut.steer = {{6, {120, c.y}}};
    int row = c.first_row;
    std::vector<std::string> wrong_scene;
    cut.also = [&](int, GameState& s) {
        if (s.player_x != 0 || s.player_frame != frame_standing)
            return;
        const std::string diff = testing::describe_scene_difference(
            g.form.scene(), clean, g.form.PicGrp,
            {{round_even(s.leaf_pos[0].x), row, 4, testing::leaf_image_x, testing::leaf_mask_x},
             {round_even(s.leaf_pos[1].x), row, 4, testing::leaf_image_x + 4, testing::leaf_mask_x + 4}});
        if (diff != "none")
            wrong_scene.push_back("row " + std::to_string(row) + ": " + diff);
        ++row;
    };
    play_cut(d, cut);
    ASSERT_EQ(d.frames[6].st.leaf_pos[0].y, c.y) << "the steer should be exact";
    ASSERT_TRUE(succeeded(g, 1));

    const auto fall = d.fall_frames();
    ASSERT_EQ(static_cast<int>(fall.size()), c.rows);
    for (std::size_t i = 0; i < fall.size(); ++i) {
        const auto& st = fall[i].st;
        const float drift = 0.5f * static_cast<float>(i + 1);
        EXPECT_EQ(st.leaf_pos[0].x, 120 - drift) << "row " << c.first_row + int(i);
        EXPECT_EQ(st.leaf_pos[1].x, 124 + drift) << "row " << c.first_row + int(i);
        if (i > 0) {
            EXPECT_EQ(fall[i].ms - fall[i - 1].ms, 34u) << "row " << c.first_row + int(i);
        }
    }
    EXPECT_TRUE(wrong_scene.empty()) << wrong_scene.front();
    EXPECT_EQ(testing::describe_difference(d.prompt_scene, clean), "none");
    EXPECT_EQ(testing::describe_difference(g.form.scene(), clean), "none");
}

INSTANTIATE_TEST_SUITE_P(Rows, AttemptHalves, ::testing::ValuesIn(fall_cases),
                         [](const auto& info) { return testing::row_name(info.param.name); });

struct PanelPixel {
    const char* where;
    int x, y;
    Colorref colour;
};

// The panel's three rectangles over the last composited frame, which still
// shows the leaf although the scene no longer holds it.
TEST(Attempt, TheResultPanelGoesOverTheLastFrame)
{
    constexpr Colorref dark_green = rgb(0, 68, 0);
    constexpr Colorref green = rgb(0, 136, 0);
    const PanelPixel pixels[] = {
        {"frame, top left corner", 199, 0, green},
        {"frame, top right corner", 251, 0, green},
        {"frame, left side", 202, 100, green},
        {"frame, right side", 248, 100, green},
        {"frame, top", 225, 7, green},
        {"frame, bottom", 225, 197, green},
        {"frame, bottom left corner", 199, 203, green},
        {"frame, bottom right corner", 251, 203, green},
        {"shadow, right side", 252, 4, dark_green},
        {"shadow, right side low", 255, 150, dark_green},
        {"shadow, bottom", 203, 204, dark_green},
        {"shadow, bottom right corner", 255, 207, dark_green},
        {"panel, top left", 203, 8, white},
        {"panel, top right", 247, 8, white},
        {"panel, bottom left", 203, 196, white},
        {"panel, bottom right", 247, 196, white},
        {"panel, left edge midway", 205, 100, white},
        {"panel, right edge midway", 245, 100, white},
    };
    GameFixture g;
    AttemptDriver d(g);
    testing::paint_telltale_art(g);
    const Surface clean = g.form.scene();
    d.play(1);
    ASSERT_TRUE(d.prompt_display.has_value());
    const Surface& shown = *d.prompt_display;
    for (const auto& p : pixels)
        EXPECT_EQ(shown.pixel(p.x, p.y), p.colour) << p.where << " (" << p.x << ", " << p.y << ")";

    // Left of the panel, and in the shadow's two gaps, the last frame stays.
    const Surface& frame = d.last_display;
    int differing = 0;
    for (int y = 0; y < 208; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool panel = (x >= 199 && x <= 251 && y <= 203) || (x >= 203 && y >= 4);
            differing += !panel && shown.pixel(x, y) != frame.pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(shown.pixel(252, 3), frame.pixel(252, 3));
    EXPECT_EQ(shown.pixel(202, 204), frame.pixel(202, 204));

    // The shadow reaches the display's edges: no strip of the street along
    // the bottom row, no black last column.
    std::string uncovered;
    for (int x = 203; x < 256; ++x) {
        if (shown.pixel(x, 207) != dark_green)
            uncovered += " (" + std::to_string(x) + ", 207)";
    }
    for (int y = 4; y < 208; ++y) {
        if (shown.pixel(255, y) != dark_green)
            uncovered += " (255, " + std::to_string(y) + ")";
    }
    EXPECT_EQ(uncovered, "") << "the shadow misses these pixels";

    // The landed leaf shows on that frame (night 1's cones light the whole
    // bottom of the street) though the scene no longer holds it.
    const int lx = round_even(d.frames.back().st.leaf_pos[0].x);
    const Surface lit_leaf =
        testing::with_sprite(clean, g.form.PicGrp, lx, 184, 8, testing::leaf_image_x, testing::leaf_mask_x);
    int leaf_pixels = 0;
    for (int y = 184; y < 192; ++y) {
        for (int x = lx; x < std::min(lx + 8, 199); ++x) {
            if (lit_leaf.pixel(x, y) == clean.pixel(x, y))
                continue;
            ++leaf_pixels;
            EXPECT_EQ(shown.pixel(x, y), lit_leaf.pixel(x, y)) << "leaf at (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(leaf_pixels, 0) << "the leaf landed under the panel, x " << lx;
    EXPECT_EQ(testing::describe_difference(d.prompt_scene, clean), "none");
}

}  // namespace
}  // namespace toeizan
