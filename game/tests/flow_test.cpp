#include "game_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace toeizan {
namespace {

using testing::GameFixture;

struct Text {
    int Ix, Iy;
    std::string text;
    Colorref Cc;
    int Sz, Wi;
    bool operator==(const Text&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Text& t)
{
    return os << '"' << t.text << "\" at (" << t.Ix << ", " << t.Iy << ") colour " << std::hex << t.Cc << std::dec
              << " size " << t.Sz << " weight " << t.Wi;
}

// One screen: the texts written after a clearing of the display, or over
// the last frame of an attempt (the result panel).
struct Screen {
    std::uint32_t cleared_at = 0;  // for a result panel, when its first text came
    std::vector<Text> texts;
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& t : texts)
            out.push_back(t.text);
        return out;
    }
};

// Records screens, and plays the part of a player who presses Space 50 ms
// into every wait for it, unless told otherwise.
class Player : public GameObserver {
    struct StopRun {};

public:
    explicit Player(GameFixture& g) : g_(g)
    {
        g_.form.set_observer(this);
        g_.platform.on_pump = [this] {
            if (screens.size() > stop_after_)
                throw StopRun{};
            if (waiting_) {
                waiting_ = false;
                if (waits > answer_waits)
                    return;
                const std::uint32_t t = g_.platform.now();
                g_.platform.schedule(t + 50, InputKind::SpaceDown);
                g_.platform.schedule(t + 100, InputKind::SpaceUp);
            }
        };
    }

    void on_clear() override
    {
        screens.push_back({g_.platform.now(), {}});
        after_frame_ = false;
    }
    void on_text(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi) override
    {
        if (screens.empty() || after_frame_)
            screens.push_back({g_.platform.now(), {}});
        after_frame_ = false;
        screens.back().texts.push_back({Ix, Iy, std::string(Pst), Cc, Sz, Wi});
    }
    void on_wait_for_space() override
    {
        waiting_ = true;
        ++waits;
    }
    void on_frame(const GameState& s) override
    {
        after_frame_ = true;
        if (at_frame)
            at_frame(s);
    }

    // Runs the game from its title until the process ends or the screens
    // number at least `until`.
    int run(std::size_t until = 1000)
    {
        stop_after_ = until;
        try {
            g_.form.title();
        } catch (const ProcessEnded& e) {
            return e.status;
        } catch (const StopRun&) {
        } catch (const ScriptExhausted&) {
        }
        return -1;
    }

    std::vector<Screen> screens;
    int waits = 0;
    int answer_waits = 1000;  // waits for Space answered with a press
    std::function<void(const GameState&)> at_frame;

private:
    GameFixture& g_;
    bool waiting_ = false;
    bool after_frame_ = false;
    std::size_t stop_after_ = 1000;
};

const std::vector<std::string> title_lines{"=灯影斬=", "=灯影斬=", "<}出陣 ─ 空白鍵{>", "<}退陣 ─ 逃亡鍵{>"};

std::vector<std::string> night_lines(const std::string& night, const std::string& attempt)
{
    return {"第" + night + "夜", "- " + attempt + "回目（一晩三回） -", "「心の準備は良いか。",
            "ならば、空白鍵を押すのじゃ。」"};
}

TEST(Title, FirstScreenHasNoBestNightLine)
{
    GameFixture g;
    Player p(g);
    p.run(1);
    ASSERT_GE(p.screens.size(), 1u);
    const std::vector<Text> want{
        {255, 4, "=灯影斬=", rgb(127, 127, 0), 34, 700},
        {251, 0, "=灯影斬=", rgb(255, 255, 0), 34, 700},
        {207, 60, "<}出陣 ─ 空白鍵{>", white, 12, 0},
        {195, 60, "<}退陣 ─ 逃亡鍵{>", white, 12, 0},
    };
    EXPECT_EQ(p.screens[0].texts, want);
    EXPECT_TRUE(g.platform.window_shown());
    EXPECT_EQ(g.form.st.best_night, 0);
}

TEST(Title, NightScreenNamesTheNightAndTheAttempt)
{
    GameFixture g;
    Player p(g);
    p.run(2);
    ASSERT_GE(p.screens.size(), 2u);
    const std::vector<Text> want{
        {255, 0, "第一夜", rgb(255, 72, 0), 26, 0},
        {229, 12, "- 一回目（一晩三回） -", white, 12, 0},
        {195, 6, "「心の準備は良いか。", white, 12, 0},
        {183, 24, "ならば、空白鍵を押すのじゃ。」", white, 12, 0},
    };
    EXPECT_EQ(p.screens[1].texts, want);
}

TEST(Title, ThreeFailuresReturnToTheTitleAndTheNextGameStartsAtNightOne)
{
    GameFixture g;
    Player p(g);
    // Never pressing during an attempt: every leaf lands.
    p.run(9);
    ASSERT_GE(p.screens.size(), 9u);
    const std::vector<std::string> failed{"失敗", "「日々、精進じゃ。」", "空白鍵を押すがよい。"};
    EXPECT_EQ(p.screens[0].lines(), title_lines);
    EXPECT_EQ(p.screens[1].lines(), night_lines("一", "一"));
    EXPECT_EQ(p.screens[2].lines(), failed);
    EXPECT_EQ(p.screens[3].lines(), night_lines("一", "二"));
    EXPECT_EQ(p.screens[4].lines(), failed);
    EXPECT_EQ(p.screens[5].lines(), night_lines("一", "三"));
    EXPECT_EQ(p.screens[6].lines(), failed);
    EXPECT_EQ(p.screens[7].lines(), title_lines);
    EXPECT_EQ(p.screens[8].lines(), night_lines("一", "一"));
}

TEST(Title, AClearedNightShowsAsTheBestOnTheTitle)
{
    GameFixture g;
    Player p(g);
    // A player who cuts the first leaf of the day and then never again.
    bool cut_once = false;
    p.at_frame = [&](const GameState& s) {
        if (cut_once)
            return;
        const std::uint32_t t = g.platform.now();
        // Dash once the leaf nears sword height; draw when it is two steps
        // ahead of the sword.
        if (s.player_mode == mode_ready && s.leaf_pos[0].y > 128)
            g.platform.schedule(t + 1, InputKind::SpaceDown);
        else if (s.player_mode == mode_dash && s.player_x <= s.leaf_pos[0].x + 40)
            g.platform.schedule(t + 1, InputKind::SpaceUp);
        if (s.night == 2)
            cut_once = true;
    };
    p.run(14);
    ASSERT_TRUE(cut_once) << "the scripted player never cut the leaf";
    // The success, then night 2 failed three times, then the title.
    const std::vector<std::string> succeeded{"成功", "「中々、良い筋をしておる。」", "空白鍵を押すがよい。"};
    std::size_t i = 0;
    while (i < p.screens.size() && p.screens[i].lines() != succeeded)
        ++i;
    ASSERT_LT(i + 7, p.screens.size());
    EXPECT_EQ(p.screens[i + 1].lines(), night_lines("二", "一"));
    EXPECT_EQ(p.screens[i + 5].lines(), night_lines("二", "三"));
    EXPECT_EQ(p.screens[i + 7].texts.back(), (Text{159, 7, "本日の最高記録 ─ 第一夜", white, 12, 0}));
    EXPECT_EQ(g.form.st.best_night, 1);
}

TEST(Title, SpaceHeldWhileTheTitleIsDrawnDoesNotStartTheGame)
{
    GameFixture g;
    Player p(g);
    p.answer_waits = 0;
    g.platform.schedule(0, InputKind::SpaceDown);
    g.platform.schedule(2000, InputKind::SpaceUp);
    g.platform.schedule(2500, InputKind::SpaceDown);
    g.platform.schedule(2600, InputKind::SpaceUp);
    p.run(2);
    ASSERT_GE(p.screens.size(), 2u);
    EXPECT_EQ(p.screens[1].cleared_at, 2600u);
}

// Esc anywhere: the farewell on a cleared display, then the end 3 s later.
struct EscCase {
    const char* name;
    std::uint32_t at;  // ms after start-up
};

class Farewell : public ::testing::TestWithParam<EscCase> {};

TEST_P(Farewell, ShowsForThreeSecondsThenEnds)
{
    GameFixture g;
    Player p(g);
    p.answer_waits = 2;
    g.platform.schedule(GetParam().at, InputKind::Esc);
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(g.platform.now(), GetParam().at + 3001);
    ASSERT_FALSE(p.screens.empty());
    EXPECT_EQ(p.screens.back().cleared_at, GetParam().at);
    const std::vector<Text> want{
        {255, 0, "実際に刀を振り回してはいけません。", white, 12, 0},
        {237, 0, "「では、また会う日まで。」", white, 12, 0},
    };
    EXPECT_EQ(p.screens.back().texts, want);
}

// The player presses 50 ms into the title's and the night screen's waits and
// lets go at 100: the title waits until 100, the night screen until 200; the
// first attempt's leaf lands some 12 s later and its result panel waits on.
INSTANTIATE_TEST_SUITE_P(OnEachScreen, Farewell,
                         ::testing::Values(EscCase{"title", 20}, EscCase{"night_screen", 150}, EscCase{"attempt", 3000},
                                           EscCase{"result_panel", 30000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Quitting, ResultPanelIsReallyOnScreenAtTheFarewellTime)
{
    // Guards the timing the farewell cases rely on: at 30 s the game is
    // waiting on a screen after the first attempt, not playing.
    GameFixture g;
    Player p(g);
    p.answer_waits = 2;
    g.platform.set_idle_limit(30000);
    EXPECT_EQ(p.run(), -1);
    EXPECT_EQ(p.waits, 3);
}

TEST(Quitting, CloseEndsAtOnceAlsoDuringTheFarewell)
{
    for (const std::uint32_t close_at : {700u, 1500u}) {
        GameFixture g;
        Player p(g);
        if (close_at == 1500)
            g.platform.schedule(1000, InputKind::Esc);
        g.platform.schedule(close_at, InputKind::Close);
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(g.platform.now(), close_at) << "close at " << close_at;
    }
}

TEST(Quitting, ASecondEscStartsASecondFarewell)
{
    GameFixture g;
    Player p(g);
    g.platform.schedule(1000, InputKind::Esc);
    g.platform.schedule(2000, InputKind::Esc);
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(g.platform.now(), 2000u + 3001u);
    ASSERT_GE(p.screens.size(), 2u);
    EXPECT_EQ(p.screens[p.screens.size() - 2].cleared_at, 1000u);
    EXPECT_EQ(p.screens.back().cleared_at, 2000u);
}

TEST(Quitting, OtherKeysDoNothing)
{
    GameFixture g;
    Player p(g);
    for (const std::int16_t key : {std::int16_t{key_space}, std::int16_t{'A'}, std::int16_t{13}, std::int16_t{0}})
        g.form.Form_KeyUp(key, 0);
    EXPECT_TRUE(p.screens.empty());
    EXPECT_EQ(g.platform.now(), 0u);
}

}  // namespace
}  // namespace toeizan
