#include "game_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace toeizan {
namespace {

using testing::GameFixture;

struct WaitCase {
    const char* name;
    std::uint32_t start;  // clock when Bt is taken
    std::int32_t wt;
};

class Wait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(Wait, ReturnsOnTheFirstTickPastTheDuration)
{
    const WaitCase& c = GetParam();
    GameFixture g;
    g.platform.set_clock(c.start);
    const int pumps = g.platform.pump_count();
    g.form.wait(static_cast<std::int32_t>(c.start), c.wt);
    EXPECT_EQ(g.platform.now() - c.start, static_cast<std::uint32_t>(c.wt) + 1);
    // With nothing to do the headless clock goes straight to the end.
    EXPECT_EQ(g.platform.pump_count() - pumps, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Wait, ::testing::Values(
    WaitCase{"zero_returns_once_the_clock_moves", 1000, 0},
    WaitCase{"frame", 1000, 66},
    WaitCase{"farewell", 5, 3000},
    WaitCase{"across_the_wrap_around", 0xFFFFFFF0u, 66},
    WaitCase{"starting_at_the_last_tick", 0xFFFFFFFFu, 33}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Wait, AFrameThatRanLongReturnsAtOnce)
{
    GameFixture g;
    g.platform.set_clock(500);
    const int pumps = g.platform.pump_count();
    g.form.wait(400, 66);
    EXPECT_EQ(g.platform.pump_count(), pumps);
}

TEST(Wait, RunsHandlersWhileWaiting)
{
    GameFixture g;
    g.platform.schedule(30, InputKind::Close);
    try {
        g.form.wait(0, 66);
        FAIL() << "the close request did not end the process";
    } catch (const ProcessEnded& e) {
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(g.platform.now(), 30u);
    }
}

// hit_spc returns on the release of a press that began after any press held
// when it was called.
struct HitCase {
    const char* name;
    std::vector<InputEvent> script;
    std::uint32_t returns_at;
};

class HitSpc : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitSpc, ReturnsOnReleasePressRelease)
{
    const HitCase& c = GetParam();
    GameFixture g;
    g.platform.schedule(c.script);
    g.platform.set_idle_limit(5000);
    const int pumps = g.platform.pump_count();
    g.form.hit_spc();
    EXPECT_EQ(g.platform.now(), c.returns_at);
    EXPECT_LE(g.platform.pump_count() - pumps, static_cast<int>(c.script.size())) << "a pump for each event at most";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, HitSpc, ::testing::Values(
    HitCase{"a_plain_press", {{100, InputKind::SpaceDown}, {180, InputKind::SpaceUp}}, 180},
    HitCase{"held_from_before_is_waited_out",
            {{0, InputKind::SpaceDown}, {500, InputKind::SpaceUp}, {700, InputKind::SpaceDown}, {750, InputKind::SpaceUp}},
            750},
    // Down and up within the same millisecond: never seen as down by a
    // plain state query, but the press is kept for the next one.
    HitCase{"a_tap_between_two_queries", {{100, InputKind::SpaceDown}, {100, InputKind::SpaceUp}}, 100},
    HitCase{"a_second_press_after_the_first", {{10, InputKind::SpaceDown}, {20, InputKind::SpaceUp},
                                                {30, InputKind::SpaceDown}, {40, InputKind::SpaceUp}}, 20}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(HitSpc, KeepsWaitingWhileSpaceIsHeld)
{
    GameFixture g;
    g.platform.schedule(0, InputKind::SpaceDown);
    g.platform.set_idle_limit(10000);
    EXPECT_THROW(g.form.hit_spc(), ScriptExhausted);
    EXPECT_GT(g.platform.now(), 10000u);
}

TEST(HitSpc, AnEscKeyUpStillRunsItsHandler)
{
    GameFixture g;
    g.platform.schedule(50, InputKind::Esc);
    try {
        g.form.hit_spc();
        FAIL() << "Esc did not end the process";
    } catch (const ProcessEnded& e) {
        EXPECT_EQ(e.status, 0);
        // The farewell stays for more than 3000 ms.
        EXPECT_EQ(g.platform.now(), 50u + 3001u);
    }
}

}  // namespace
}  // namespace toeizan
