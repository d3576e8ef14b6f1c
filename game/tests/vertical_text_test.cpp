/*
 * Draws columns of vertical text onto small surfaces and judges the result by its pixels. Most
 * checks compare a surface before and after a draw and reduce the difference to a bounding box, a
 * pixel count and a centre; the rest compare two finished pictures. The fixture's suites draw with
 * one font, matched when a suite starts and deleted when it ends, so its column cache carries over
 * from test to test. Tests of the cache therefore count hits relative to a reading taken just
 * before, and use a newly matched font as the reference. The last parts cover cache limits,
 * refusal of unsuitable faces, and the game window's own call.
 */
#include "game_fixture.h"
#include "platform/font_match.h"
#include "platform/surface.h"
#include "platform/vertical_text.h"
#include "temp_dir.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace toeizan {
namespace {

// Where a drawing changed a surface: its bounding box (x1, y1 exclusive) and
// the number of pixels.
struct Ink {
    // The box starts inside out, so the first changed pixel sets its four edges through min and
    // max. An empty Ink keeps these extremes: x0 passes any lower bound and x1 any upper bound, so
    // a test that needs ink must also check for emptiness or for something an empty Ink fails.
    int x0 = INT_MAX;
    int y0 = INT_MAX;
    int x1 = INT_MIN;
    int y1 = INT_MIN;
    int count = 0;
    // Sums of pixel indices, kept apart from the box so that the centre follows where the ink is
    // dense and not the middle of the box.
    double sum_x = 0;
    double sum_y = 0;

    bool empty() const { return count == 0; }
    int width() const { return empty() ? 0 : x1 - x0; }
    int height() const { return empty() ? 0 : y1 - y0; }
    // Index x covers the span x to x + 1, hence the half: a single pixel at 200 has its centre at
    // 200.5. With no ink this is 0.0 / 0, a NaN, and comparisons against it fail.
    double centre_x() const { return sum_x / count + 0.5; }
    double centre_y() const { return sum_y / count + 0.5; }
};

// GoogleTest finds this for failure messages. Empty ink gets words in place of the INT_MAX and
// INT_MIN edges.
std::ostream& operator<<(std::ostream& os, const Ink& ink)
{
    if (ink.empty())
        return os << "no ink";
    return os << "ink x " << ink.x0 << ".." << ink.x1 << " y " << ink.y0 << ".." << ink.y1 << " (" << ink.count
              << " px)";
}

// The loops run over the size of after, so before must be as large. A pixel drawn in the colour it
// already had does not count as ink.
Ink ink_between(const Surface& before, const Surface& after)
{
    Ink ink;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (after.pixel(x, y) == before.pixel(x, y))
                continue;
            // The far edges take x + 1 and y + 1 to stay exclusive: a lone pixel at x 5 gives
            // 5..6, width 1.
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            ink.x1 = std::max(ink.x1, x + 1);
            ink.y1 = std::max(ink.y1, y + 1);
            ++ink.count;
            ink.sum_x += x;
            ink.sum_y += y;
        }
    }
    return ink;
}

// Suites built on VerticalTextRows inherit this set-up and share the same static pointer. They run
// one after another, each matching its own font and deleting it.
class VerticalTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        // release() passes ownership to the raw static pointer; TearDownTestSuite deletes it.
        font_ = match_vertical_font(texts::all, &error).release();
        ASSERT_NE(font_, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete font_;
        // Back to null, since the next suite on this fixture reuses the pointer and SetUp tests
        // it.
        font_ = nullptr;
    }

    // A failed match leaves font_ null. Skipping here keeps the test bodies, which dereference it
    // unchecked, from running.
    void SetUp() override
    {
        if (!font_)
            GTEST_SKIP() << "no Japanese face";
    }

    // The ink of one column drawn on a black display.
    static Ink column(int Ix, int Iy, std::string_view text, int Sz, int Wi = 0, std::uint8_t Dc = 0,
                      Surface* out = nullptr)
    {
        // White on black makes even a faintly covered pixel differ. Ix is the column's exclusive
        // right edge and Iy its top: with Ix 207, Iy 60 and Sz 12 the first cell is x 195..207, y
        // 60..72.
        const Surface before(256, 208, black);
        Surface after = before;
        font_->draw_column(after, Ix, Iy, text, white, Sz, Wi, Dc);
        // For tests that must look at single pixels and not just the box.
        if (out)
            *out = after;
        return ink_between(before, after);
    }

    static VerticalFont* font_;
};

VerticalFont* VerticalTextTest::font_ = nullptr;

// A table of rows over the shared face, each row a test of its own.
template <typename Row>
class VerticalTextRows : public VerticalTextTest, public ::testing::WithParamInterface<Row> {
};

// Rows print as their description.
template <typename Row>
requires requires(const Row& row)
{
    row.name;
}
// The constraint limits this to rows that have a name, so Ink keeps its stream operator. It also
// makes this overload win over GoogleTest's generic PrintTo, which takes the same arguments and
// would otherwise be ambiguous with it.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

struct CellCase {
    const char* name;
    int Ix;
    int Iy;
    int Sz;
};

// Four cells fit on the display at each size, the tallest being 4 * 34 = 136 of 208 rows, so
// clipping cannot shorten the ink being measured. At the odd size, 15, the halves and quarters
// taken in the test round down to 7 and 3.
const CellCase cell_cases[] = {
    {"menu size", 207, 60, 12},
    {"night heading size", 255, 0, 26},
    {"title size", 251, 0, 34},
    {"odd size", 120, 17, 15},
};

using FullWidthColumns = VerticalTextRows<CellCase>;

// The text grows by one 田 per round and is drawn anew each time, so the movement of the ink's
// bottom edge measures the advance of a single character.
TEST_P(FullWidthColumns, FullWidthCharactersFillTheColumnOneCellEach)
{
    const CellCase& c = GetParam();
    std::string text;
    int last_bottom = 0;
    for (int n = 1; n <= 4; ++n) {
        text += "田";
        const Ink ink = column(c.Ix, c.Iy, text, c.Sz);
        ASSERT_FALSE(ink.empty()) << n << " characters";
        EXPECT_GE(ink.x0, c.Ix - c.Sz) << n << " characters: " << ink;
        EXPECT_LE(ink.x1, c.Ix) << n << " characters: " << ink;
        EXPECT_GE(ink.y0, c.Iy) << n << " characters: " << ink;
        // The first glyph must start in the top quarter of its cell, within 3 pixels at size 12,
        // however many follow it.
        EXPECT_LE(ink.y0, c.Iy + c.Sz / 4) << n << " characters: " << ink;
        // The box of 田 nearly fills its cell: the ink ends in the n-th.
        EXPECT_GT(ink.y1, c.Iy + (n - 1) * c.Sz + c.Sz / 2) << n << " characters: " << ink;
        // Together with the check above, this pins the bottom edge to the lower half of the n-th
        // cell: for the menu size and n = 3 it must be over 60 + 24 + 6 = 90 and at most 96.
        EXPECT_LE(ink.y1, c.Iy + n * c.Sz) << n << " characters: " << ink;
        // From the second character on there is an earlier bottom edge to compare with. One pixel
        // of slack allows for rounding.
        if (n > 1) {
            EXPECT_NEAR(ink.y1 - last_bottom, c.Sz, 1) << n << " characters: " << ink;
        }
        last_bottom = ink.y1;
    }
}

// GoogleTest takes letters, digits and underscores in a parameter's test name, while the
// descriptions contain spaces, so they go through row_name.
INSTANTIATE_TEST_SUITE_P(Rows, FullWidthColumns, ::testing::ValuesIn(cell_cases),
                         [](const auto& info) { return testing::row_name(info.param.name); });

TEST_F(VerticalTextTest, NeighbouringColumnsOneSizeApartDoNotTouch)
{
    const Ink right = column(207, 60, "<}出陣 ─ 空白鍵{>", 12);
    const Ink left = column(195, 60, "<}退陣 ─ 逃亡鍵{>", 12);
    // The columns share the line x = 195, since 207 - 12 = 195. Equality passes because x1 is
    // exclusive: ink ending at 195 and ink starting at 195 have no pixel in common.
    EXPECT_LE(left.x1, right.x0) << "left " << left << ", right " << right;
}

TEST_F(VerticalTextTest, PunctuationBracketsAndBarsTakeTheirVerticalForms)
{
    // Each character drawn alone in the cell x 200..234, y 20..54.
    constexpr int Ix = 234;
    constexpr int Iy = 20;
    struct Case {
        const char* name;
        const char* text;
        int Sz;
    };
    for (int Sz : {12, 34}) {
        SCOPED_TRACE(Sz);
        // The middle of the cell. At size 12 the cell is x 222..234, y 20..32 and the middle (228,
        // 26); at 34 it is (217, 37).
        const double mid_x = Ix - Sz / 2.0;
        const double mid_y = Iy + Sz / 2.0;
        for (const char* mark : {"、", "。"}) {
            const Ink ink = column(Ix, Iy, mark, Sz);
            // The centre of the ink is compared with the middle of the cell, so a mark may reach a
            // little over the middle as long as its weight lies in the right quarter.
            EXPECT_GT(ink.centre_x(), mid_x) << mark << " should sit in the upper right: " << ink;
            EXPECT_LT(ink.centre_y(), mid_y) << mark << " should sit in the upper right: " << ink;
        }
        for (const char* bar : {"ー", "─"}) {
            const Ink ink = column(Ix, Iy, bar, Sz);
            // Lying flat, the bar would be wider than tall; twice as tall as wide leaves no doubt
            // that it was turned.
            EXPECT_GT(ink.height(), 2 * ink.width()) << bar << " should stand: " << ink;
        }

        // 「 becomes a corner opening downward: a bar across, its arm down on
        // the right, in the lower half of the cell next to the text it opens.
        // 」 is the same turned over, in the upper half.
        Surface s;
        const Ink open = column(Ix, Iy, "「", Sz, 0, 0, &s);
        // Must come before the box is used: with no ink open.y0 is INT_MAX, and adding Sz / 24 to
        // it below would overflow at size 34.
        ASSERT_FALSE(open.empty());
        EXPECT_GT(open.width(), open.height()) << "「: " << open;
        EXPECT_GT(open.centre_y(), mid_y) << "「 should be in the lower half of its cell: " << open;
        // Counts the inked pixels in the topmost row of the bracket. A bar fills most of that row,
        // while a corner with its bar at the bottom would show just the end of the arm there.
        int top_row = 0;
        for (int x = open.x0; x < open.x1; ++x)
            top_row += s.pixel(x, open.y0) != black;
        // Two thirds leaves room for a shaped or fainter end: a bracket 9 pixels wide needs 6 in
        // that row.
        EXPECT_GE(top_row, open.width() * 2 / 3) << "「 should have its bar at the top: " << open;
        // Isolates the arm by painting the bar's rows black and measuring what is left against a
        // blank display. Sz / 24 sets the bar's thickness: one row is erased at size 12, two at
        // size 34.
        const Ink arm = [&] {
            Surface below = s;
            for (int x = 0; x < below.width(); ++x)
                for (int y = 0; y <= open.y0 + Sz / 24; ++y)
                    below.set_pixel(x, y, black);
            return ink_between(Surface(256, 208, black), below);
        }();
        ASSERT_FALSE(arm.empty()) << "「 should have an arm below its bar";
        // In a bracket spanning x 224..232 the arm's centre must lie beyond 224 + 8 * 0.75 = 230.
        EXPECT_GT(arm.centre_x(), open.x0 + open.width() * 0.75) << "「 arm should hang on the right: " << arm;

        const Ink close = column(Ix, Iy, "」", Sz);
        EXPECT_GT(close.width(), close.height()) << "」: " << close;
        EXPECT_LT(close.centre_x(), mid_x) << "」 should lie in the upper left: " << close;
        EXPECT_LT(close.centre_y(), mid_y) << "」 should lie in the upper left: " << close;
    }
}

TEST_F(VerticalTextTest, HalfWidthCharactersLieOnTheirSideHalfACellEach)
{
    constexpr int Ix = 234;
    constexpr int Iy = 20;
    for (int Sz : {12, 34}) {
        SCOPED_TRACE(Sz);
        // Upright, = is wide and - flat, ｱ tall and narrow; turned, the
        // other way round.
        struct Shape {
            const char* text;
            bool taller;
        };
        // The flag gives the shape expected after the quarter turn, so it is the opposite of how
        // the character looks in horizontal text.
        for (const Shape& shape : {Shape{"=", true}, Shape{"-", true}, Shape{"ｱ", false}}) {
            const Ink ink = column(Ix, Iy, shape.text, Sz);
            if (shape.taller) {
                EXPECT_GT(ink.height(), ink.width()) << shape.text << " should be turned: " << ink;
            } else {
                EXPECT_GT(ink.width(), ink.height()) << shape.text << " should be turned: " << ink;
            }
        }

        // Two half-width characters, or a space and one, take one cell:
        // the kanji after them ends where it ends alone one cell down.
        const Ink alone = column(Ix, Iy + Sz, "出", Sz);
        // Each text has two half-width characters ahead of 出. The last one adds a half-width
        // character after it as well, which must not disturb the kanji's place.
        for (const char* text : {"<}出", "ｱｲ出", "- 出", "==出="}) {
            const Ink ink = column(Ix, Iy, text, Sz);
            // Cuts the text just after 出, so that the bottom edge measured is the kanji's and not
            // that of a character following it. find gives a byte offset and 出 takes three bytes
            // in UTF-8, hence the 3.
            const Ink kanji = column(Ix, Iy, std::string(text).substr(0, std::string(text).find("出") + 3), Sz);
            EXPECT_EQ(kanji.y1, alone.y1) << text << ": " << kanji << ", 出 alone one cell down: " << alone;
            EXPECT_GE(ink.x0, Ix - Sz) << text << ": " << ink;
            EXPECT_LE(ink.x1, Ix) << text << ": " << ink;
        }
    }
}

// Checks that the advances add up over a whole line mixing both widths, where a small error per
// character would grow into a visible one.
TEST_F(VerticalTextTest, GameTextsStayInTheirColumnsAndRunTheirLength)
{
    // Full-width characters a cell each, the single-byte ones half a cell.
    struct Case {
        const char* text;
        int Ix;
        int Iy;
        int Sz;
        int Wi;
        // The length in cells, counting a half-width character as 0.5. In "<}出陣 ─ 空白鍵{>" the four
        // brackets and two spaces make 3 and the six full-width characters 6, so 9.
        double cells;
    };
    const Case cases[] = {
        {"=灯影斬=", 251, 0, 34, 700, 4},
        {"<}出陣 ─ 空白鍵{>", 207, 60, 12, 0, 9},
        {"<}退陣 ─ 逃亡鍵{>", 195, 60, 12, 0, 9},
        {"本日の最高記録 ─ 第一夜", 159, 7, 12, 0, 12},
        {"第一夜", 255, 0, 26, 0, 3},
        {"- 一回目（一晩三回） -", 229, 12, 12, 0, 11},
        {"「心の準備は良いか。", 195, 6, 12, 0, 10},
        {"ならば、空白鍵を押すのじゃ。」", 183, 24, 12, 0, 15},
        {"成功", 242, 68, 34, 700, 2},
        {"失敗", 242, 68, 34, 700, 2},
        {"「中々、良い筋をしておる。」", 243, 12, 12, 700, 14},
        {"「日々、精進じゃ。」", 243, 12, 12, 700, 10},
        {"空白鍵を押すがよい。", 219, 72, 12, 0, 10},
        {"実際に刀を振り回してはいけません。", 255, 0, 12, 0, 17},
        {"「では、また会う日まで。」", 237, 0, 12, 0, 13},
    };
    for (const auto& c : cases) {
        const Ink ink = column(c.Ix, c.Iy, c.text, c.Sz, c.Wi);
        // Where the last cell ends: for the 9-cell menu line at Iy 60 and Sz 12 it is 60 + 108 =
        // 168, so the ink's bottom edge may lie from 157 to 169.
        const double end = c.Iy + c.cells * c.Sz;
        EXPECT_GE(ink.x0, c.Ix - c.Sz) << c.text << ": " << ink;
        EXPECT_LE(ink.x1, c.Ix) << c.text << ": " << ink;
        EXPECT_GE(ink.y0, c.Iy) << c.text << ": " << ink;
        EXPECT_LE(ink.y1, end + 1) << c.text << ": " << ink;
        // Reaching into the last cell is enough, because marks such as 。 and 」 sit in its upper
        // part. This is also the check that empty ink fails, its y1 being INT_MIN.
        EXPECT_GT(ink.y1, end - c.Sz) << c.text << ": " << ink;
    }
}

TEST_F(VerticalTextTest, BoldPutsDownMoreInk)
{
    for (int Sz : {12, 26, 34}) {
        const Ink regular = column(200, 0, "灯影斬成功", Sz, 0);
        const Ink bold = column(200, 0, "灯影斬成功", Sz, 700);
        // At least a fifth more ink is asked for, so a few stray pixels do not pass as bold: 500
        // regular pixels need more than 600. The multiplication comes first to keep the integer
        // division from losing the fraction.
        EXPECT_GT(bold.count, regular.count * 6 / 5) << "size " << Sz << ": bold " << bold << ", regular " << regular;
        // The added weight must stay within the column too, or it would run into a neighbour set
        // one size away.
        EXPECT_GE(bold.x0, 200 - Sz) << "size " << Sz << ": " << bold;
        EXPECT_LE(bold.x1, 200) << "size " << Sz << ": " << bold;
    }
}

// A display in which no two neighbouring pixels share a colour.
Surface patterned()
{
    // The casts wrap modulo 256, so the pattern goes on across the width: at x = 40 the first
    // channel is 280 - 256 = 24.
    Surface s(256, 208, black);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            s.set_pixel(x, y,
                        rgb(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5 + x),
                            static_cast<std::uint8_t>(x ^ y)));
    return s;
}

struct BlendCase {
    const char* name;
    int Sz;
    bool gray;  // the face's size rules: one bit up to 16 pixels
};

// 16 is included as the last size that must still be one-bit.
const BlendCase blend_cases[] = {
    {"12 pixels", 12, false}, {"16 pixels", 16, false}, {"26 pixels", 26, true}, {"34 pixels", 34, true}};

using BlendedColumns = VerticalTextRows<BlendCase>;

TEST_P(BlendedColumns, GlyphsAreBlendedInTheirColourOverTheDisplayAndNothingElseChanges)
{
    const BlendCase& c = GetParam();
    // A full, a middling and a zero channel, so that channels swapped or blended alike would show.
    const Colorref Cc = rgb(255, 72, 0);
    const Surface before = patterned();
    Surface after = before;
    font_->draw_column(after, 240, 10, "第一夜「心」", Cc, c.Sz, 0, 0);
    int partial = 0;
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            const Colorref b = before.pixel(x, y);
            const Colorref a = after.pixel(x, y);
            if (a == b)
                continue;
            ++changed;
            // The column is 240 - Sz up to 240, open at the foot. The fatal assertion stops at the
            // first stray pixel and so avoids a flood of messages.
            ASSERT_TRUE(x >= 240 - c.Sz && x < 240 && y >= 10)
                << c.name << ": pixel (" << x << ", " << y << ") outside the column changed";
            // Each channel is checked by itself. Blending can land on or between the background
            // and the text colour: from 40 towards 255, anything in 40..255 passes, while a value
            // outside means overshoot or a mixed-up channel.
            for (int shift = 0; shift < 24; shift += 8) {
                const int bc = b >> shift & 0xFF;
                const int ac = a >> shift & 0xFF;
                const int cc = Cc >> shift & 0xFF;
                ASSERT_TRUE(ac >= std::min(bc, cc) && ac <= std::max(bc, cc))
                    << c.name << ": pixel (" << x << ", " << y << ") is " << std::hex << a << ", not between " << b
                    << " and " << Cc;
            }
            // Counts changed pixels that did not reach the full text colour, which is what edge
            // smoothing leaves behind. One-bit glyphs must give zero.
            partial += a != Cc;
        }
    }
    EXPECT_GT(changed, 0) << c.name;
    if (c.gray) {
        EXPECT_GT(partial, 0) << c.name << ": expected grey edges";
    } else {
        EXPECT_EQ(partial, 0) << c.name << ": expected one-bit glyphs all in the colour";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BlendedColumns, ::testing::ValuesIn(blend_cases),
                         [](const auto& info) { return testing::row_name(info.param.name); });

// The first half compares two single-colour pictures exactly, shifted by (255 - 251, 4 - 0) = (4,
// 4). The second overlays them in their real colours, where blending makes an exact shift
// impossible to test.
TEST_F(VerticalTextTest, TheTitleShadowIsTheTitleFourPixelsRightAndDown)
{
    const Colorref shadow_colour = rgb(127, 127, 0);
    const Colorref yellow = rgb(255, 255, 0);
    // In one colour, the two are the same picture moved.
    Surface shadow(256, 208, black);
    font_->draw_column(shadow, 255, 4, "=灯影斬=", white, 34, 700, 0);
    Surface title(256, 208, black);
    font_->draw_column(title, 251, 0, "=灯影斬=", white, 34, 700, 0);
    for (int y = 0; y < 208; ++y) {
        for (int x = 0; x < 256; ++x) {
            // The shadow's pixel (10, 9) must equal the title's (6, 5). In the first four columns
            // and rows there is no title pixel to have come from, so black is expected and no
            // negative coordinate is read.
            const Colorref moved = x >= 4 && y >= 4 ? title.pixel(x - 4, y - 4) : black;
            ASSERT_EQ(shadow.pixel(x, y), moved)
                << "shadow at (" << x << ", " << y << ") against title at (" << x - 4 << ", " << y - 4 << ")";
        }
    }

    // As the title screen draws them: where the title leaves it, the shadow
    // shows in its own colour.
    Surface both(256, 208, black);
    // Order matters: the title is drawn second so that it covers the shadow.
    font_->draw_column(both, 255, 4, "=灯影斬=", shadow_colour, 34, 700, 0);
    font_->draw_column(both, 251, 0, "=灯影斬=", yellow, 34, 700, 0);
    int shadow_shows = 0;
    int title_shows = 0;
    for (int y = 0; y < 208; ++y) {
        for (int x = 0; x < 256; ++x) {
            // In the white-on-black title picture, black means that no glyph touched the pixel, so
            // the shadow there must be unmixed. Smoothed edges match neither exact colour and are
            // left out of both counts.
            shadow_shows += both.pixel(x, y) == shadow_colour && title.pixel(x, y) == black;
            title_shows += both.pixel(x, y) == yellow;
        }
    }
    EXPECT_GT(shadow_shows, 100);
    EXPECT_GT(title_shows, 100);
}

TEST_F(VerticalTextTest, UnderlineAndStrikeOutRunAlongTheColumnAndItalicSlants)
{
    constexpr int Ix = 200;
    constexpr int Iy = 10;
    constexpr int Sz = 34;
    const char* text = "一一一";
    // x of the pixel columns with ink over the column's whole length.
    auto full_runs = [&](const Surface& s) {
        // An x qualifies if every y from Iy to Iy + 3 * Sz, here 10 to 111, is inked. A decoration
        // line running unbroken past the gaps between characters does so.
        std::vector<int> xs;
        for (int x = 0; x < s.width(); ++x) {
            bool all = true;
            for (int y = Iy; y < Iy + 3 * Sz && all; ++y)
                all = s.pixel(x, y) != black;
            if (all)
                xs.push_back(x);
        }
        return xs;
    };
    Surface plain;
    const Ink plain_ink = column(Ix, Iy, text, Sz, 0, 0, &plain);
    // Shows that the glyphs alone give no full run, so whatever the later searches find must come
    // from a decoration.
    EXPECT_TRUE(full_runs(plain).empty());

    Surface underlined;
    column(Ix, Iy, text, Sz, 0, decoration_underline, &underlined);
    const auto under = full_runs(underlined);
    // Fatal, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(under.empty()) << "no underline";
    // Below the baseline, which is left in a column.
    EXPECT_GE(under.front(), Ix - Sz);
    // Turned with the column, the side below the baseline is the left one, so the underline must
    // lie in the left half, x 166..182.
    EXPECT_LT(under.back(), Ix - Sz / 2);

    Surface struck;
    column(Ix, Iy, text, Sz, 0, decoration_strike_out, &struck);
    const auto strike = full_runs(struck);
    ASSERT_FALSE(strike.empty()) << "no strike-out";
    EXPECT_GT(strike.front(), under.back()) << "strike-out should lie right of the underline";
    EXPECT_LT(strike.back(), Ix);

    Surface italic;
    const Ink italic_ink = column(Ix, Iy, text, Sz, 0, decoration_italic, &italic);
    EXPECT_TRUE(full_runs(italic).empty());
    // The strokes of 一 run across the column; slanted, their right ends drop.
    EXPECT_GT(italic_ink.height(), plain_ink.height()) << "italic " << italic_ink << ", plain " << plain_ink;
    // In a column the slant moves ink along y and leaves x alone, so the left edge must stay
    // exactly where it was.
    EXPECT_EQ(italic_ink.x0 - plain_ink.x0, 0) << "italic " << italic_ink << ", plain " << plain_ink;
}

TEST_F(VerticalTextTest, OddInputDrawsNothingOrStaysInItsColumn)
{
    const Surface before = patterned();
    struct Case {
        const char* name;
        int Ix;
        int Iy;
        // A std::string and not a C string, since the broken UTF-8 case holds a zero byte and is
        // built with an explicit length to carry it.
        std::string text;
        int Sz;
        bool draws;
    };
    // For the huge glyph, Ix 2628 and Iy -2396 centre a 5000-pixel cell on (128, 104). The column
    // starting at -30 has cells at -30, -18, -6, 6 and 18, so it covers glyphs wholly above the
    // display, one cut by its edge and some fully on it.
    const Case cases[] = {
        {"empty text", 200, 10, "", 12, false},
        {"size 0", 200, 10, "灯影斬", 0, false},
        {"negative size", 200, 10, "灯影斬", -12, false},
        {"right of the display", 400, 10, "灯影斬", 12, false},
        {"above the display", 200, -100, "灯影斬", 12, false},
        {"far off", INT_MAX, INT_MIN, "灯影斬", 12, false},
        {"far off, huge size", INT_MIN, INT_MAX, "灯影斬", 60000, false},
        {"beyond the largest size", 200, 10, "灯影斬", 65536, false},
        {"largest int size", 200, 10, "灯影斬", INT_MAX, false},
        // The crossing strokes of 田 in the middle of the display.
        {"huge size over the display", 2500 + 128, 104 - 2500, "田", 5000, true},
        {"broken UTF-8", 200, 10, std::string("\xE7\x81\x00\xFF\xE5", 5), 12, true},
        {"starting above the display", 200, -30, "灯影斬成功", 12, true},
    };
    for (const auto& c : cases) {
        Surface after = before;
        font_->draw_column(after, c.Ix, c.Iy, c.text, white, c.Sz, 0, 0);
        const Ink ink = ink_between(before, after);
        // Works both ways: a case marked as not drawing must leave the background untouched, and
        // one marked as drawing must change something.
        EXPECT_EQ(!ink.empty(), c.draws) << c.name << ": " << ink;
        // The 5000-pixel column is wider than the display, so its bounds would say nothing.
        if (!ink.empty() && c.Sz < 256) {
            EXPECT_GE(ink.x0, c.Ix - c.Sz) << c.name << ": " << ink;
            EXPECT_LE(ink.x1, c.Ix) << c.name << ": " << ink;
        }
    }
}

// Pixels where two surfaces differ.
int differing(const Surface& a, const Surface& b)
{
    // Both surfaces need the same size, as the loops take theirs from a.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Another background than patterned(), of any size, so that a column blended
// from what was kept meets pixels it was not first drawn over.
Surface striped(int width = 256, int height = 208)
{
    // The last channel goes below zero and wraps: at x 200, y 100 it is -45, stored as 211.
    Surface s(width, height, black);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            s.set_pixel(x, y,
                        rgb(static_cast<std::uint8_t>(y * 3 + x / 4), static_cast<std::uint8_t>(x % 17 * 15),
                            static_cast<std::uint8_t>(255 - x - y)));
    return s;
}

// A new font starts with no kept columns, which makes its first draw of a column a true reference.
// EXPECT is used because ASSERT cannot return from a function with a result, so callers must check
// for null themselves.
std::unique_ptr<VerticalFont> fresh_font()
{
    std::string error;
    auto font = match_vertical_font(texts::all, &error);
    EXPECT_NE(font, nullptr) << error;
    return font;
}

TEST_F(VerticalTextTest, EveryTextDrawnAgainInAnotherColourIsWhatAFreshFontDraws)
{
    // Texts the game composes, beside its fixed ones.
    std::vector<std::string_view> all(texts::all.begin(), texts::all.end());
    for (const std::string_view composed :
         {"第一夜", "第二百五十五夜", "- 三回目（一晩三回） -", "本日の最高記録 ─ 第十二夜"})
        all.push_back(composed);
    struct Style {
        int Ix, Iy, Sz, Wi;
    };
    // The game's sizes and weights; the title's size starting above the
    // display, and running off its foot.
    const Style styles[] = {
        {243, 12, 12, 700}, {207, 60, 12, 0}, {255, 0, 26, 0}, {242, 68, 34, 700}, {251, -20, 34, 700}};
    // None of these is white, the colour of the first draw, so a column kept with its colour baked
    // in would be caught.
    const Colorref colours[] = {rgb(255, 72, 0), black, rgb(127, 127, 0)};
    for (const auto text : all) {
        // A font of its own for each text, since a fresh font also draws
        // each column first.
        const auto fresh = fresh_font();
        ASSERT_NE(fresh, nullptr);
        for (const auto [Ix, Iy, Sz, Wi] : styles) {
            const std::string name = std::string(text) + " at " + std::to_string(Sz) + " px, weight " +
                                     std::to_string(Wi) + ", y " + std::to_string(Iy);
            Surface first = patterned();
            // Puts the column into the shared font's cache, or refreshes it there. The picture
            // itself is not examined.
            font_->draw_column(first, Ix, Iy, text, white, Sz, Wi, 0);
            for (const Colorref Cc : colours) {
                const auto before = font_->column_cache_stats();
                Surface again = striped();
                font_->draw_column(again, Ix, Iy, text, Cc, Sz, Wi, 0);
                // Without this the comparison below could pass with the cache doing nothing. It is
                // a difference because font_ has served other draws before.
                EXPECT_EQ(font_->column_cache_stats().hits, before.hits + 1) << name << ": not drawn again";
                Surface afresh = striped();
                fresh->draw_column(afresh, Ix, Iy, text, Cc, Sz, Wi, 0);
                // Starting at -20 a short text can lie wholly or nearly above the display, so ink
                // is demanded just of columns starting on it. There it rules out two blank
                // pictures agreeing.
                if (Iy >= 0) {
                    ASSERT_GT(differing(afresh, striped()), 0) << name << ": nothing drawn";
                }
                EXPECT_EQ(differing(again, afresh), 0) << name << " in " << std::hex << Cc;
            }
        }
    }
}

// If the cache overlooked the property that differs, the second draw would reuse the first one's
// pixels and no longer match a font that has not seen the first.
TEST_F(VerticalTextTest, ColumnsThatDifferInAnythingButColourAreNotTakenForEachOther)
{
    struct Draw {
        int width, height, Ix, Iy;
        const char* text;
        int Sz, Wi;
        std::uint8_t Dc;
    };
    struct Case {
        const char* name;
        Draw first, second;
    };
    // Three 16-pixel cells: y 150..198, x 184..200. A height of 170 thus cuts into the second
    // character, 160 into the first, and a width of 195 takes off the right side of the column.
    const Draw base{256, 208, 200, 150, "灯影斬", 16, 0, 0};
    // Copies base and applies one change, so that each case differs from it in a single respect.
    const auto with = [&](auto change) {
        Draw d = base;
        change(d);
        return d;
    };
    const Case cases[] = {
        {"another text", base, with([](Draw& d) { d.text = "灯影夜"; })},
        {"one pixel left", base, with([](Draw& d) { d.Ix -= 1; })},
        {"one pixel down", base, with([](Draw& d) { d.Iy += 1; })},
        {"another size", base, with([](Draw& d) { d.Sz = 17; })},
        {"bold", base, with([](Draw& d) { d.Wi = 700; })},
        {"italic", base, with([](Draw& d) { d.Dc = decoration_italic; })},
        {"underlined", base, with([](Draw& d) { d.Dc = decoration_underline; })},
        {"struck out", base, with([](Draw& d) { d.Dc = decoration_strike_out; })},
        {"all decorations", base, with([](Draw& d) { d.Dc = 7; })},
        // The foot of the column leaves a shorter display: clipped there.
        {"a shorter display", base, with([](Draw& d) { d.height = 170; })},
        // Glyphs the first display skipped lie on a taller one.
        {"a taller display", with([](Draw& d) { d.height = 160; }), base},
        {"a narrower display", base, with([](Draw& d) { d.width = 195; })},
    };
    for (const auto& c : cases) {
        const auto fresh = fresh_font();
        ASSERT_NE(fresh, nullptr);
        const Draw& f = c.first;
        Surface first = striped(f.width, f.height);
        font_->draw_column(first, f.Ix, f.Iy, f.text, white, f.Sz, f.Wi, f.Dc);

        const Draw& s = c.second;
        Surface again = striped(s.width, s.height);
        // The colour differs from the first draw's on purpose: colour must not tell columns apart,
        // so it cannot be what keeps these two separate.
        font_->draw_column(again, s.Ix, s.Iy, s.text, rgb(0, 255, 255), s.Sz, s.Wi, s.Dc);
        Surface afresh = striped(s.width, s.height);
        fresh->draw_column(afresh, s.Ix, s.Iy, s.text, rgb(0, 255, 255), s.Sz, s.Wi, s.Dc);
        EXPECT_EQ(differing(again, afresh), 0) << c.name;
    }
}

// Uses a font of its own, because changing the limit on the shared one would affect the other
// tests.
TEST(ColumnCache, KeepsWithinItsLimitDroppingTheLeastRecentlyDrawn)
{
    const auto font = fresh_font();
    ASSERT_NE(font, nullptr);
    Surface display(256, 208, black);
    // The title at one place and the next: whole pixels apart, the same
    // bytes each.
    const auto draw = [&](int Iy) { font->draw_column(display, 251, Iy, texts::title, white, 34, 700, 0); };
    draw(0);
    // Measured under the default limit, before it is lowered, to express the limit in columns and
    // not in a fixed number of bytes.
    const std::size_t one = font->column_cache_stats().bytes;
    ASSERT_GT(one, 0u);
    // Room for two and a half columns, so two fit and a third pushes one out. With 1000 bytes per
    // column the limit is 2500.
    font->set_column_cache_limit(one * 5 / 2);

    const auto hits = [&] { return font->column_cache_stats().hits; };
    draw(1);  // 0 1
    EXPECT_EQ(font->column_cache_stats().columns, 2u);
    auto h = hits();
    // The hit also moves this column to the recent end, which decides that the next new column
    // displaces the one at 1.
    draw(0);  // 1 0
    EXPECT_EQ(hits(), h + 1) << "both fit";
    draw(2);  // 0 2
    EXPECT_EQ(font->column_cache_stats().columns, 2u);
    EXPECT_LE(font->column_cache_stats().bytes, one * 5 / 2);
    h = hits();
    draw(0);
    EXPECT_EQ(hits(), h + 1) << "the column drawn most recently before is kept";
    // Column 1 was displaced by column 2, so this draw must leave the hit count where the previous
    // one put it.
    draw(1);
    EXPECT_EQ(hits(), h + 1) << "the least recently drawn is dropped";

    // Many columns: the limit holds after each.
    for (int Iy = 3; Iy < 40; ++Iy) {
        draw(Iy);
        // Checked after each draw, since a cache that trimmed itself late would still look right
        // at the end.
        ASSERT_LE(font->column_cache_stats().bytes, one * 5 / 2) << "at y " << Iy;
    }

    // Lowering the limit drops at once; a column over the limit on its own
    // is drawn all the same, and not kept.
    font->set_column_cache_limit(one / 2);
    // Half a column's size is too little for either kept column, so both must go without waiting
    // for another draw.
    EXPECT_EQ(font->column_cache_stats().bytes, 0u);
    const auto fresh = fresh_font();
    ASSERT_NE(fresh, nullptr);
    Surface kept_none = striped();
    font->draw_column(kept_none, 251, 0, texts::title, white, 34, 700, 0);
    Surface afresh = striped();
    fresh->draw_column(afresh, 251, 0, texts::title, white, 34, 700, 0);
    EXPECT_EQ(differing(kept_none, afresh), 0);
    EXPECT_EQ(font->column_cache_stats().columns, 0u);
}

// The same text, size and weight are drawn before and after a bold face is taken. The cache must
// not answer the second draw with the first one's pixels.
TEST(ColumnCache, ABoldFaceTakenLaterIsNotHiddenByColumnsEmboldenedBefore)
{
    const std::filesystem::path regular = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    const std::filesystem::path bold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
    if (!std::filesystem::exists(regular) || !std::filesystem::exists(bold))
        GTEST_SKIP() << "no DejaVu Serif";
    const std::string_view text = "Bold";
    // The face has to cover this one word, which lets a Latin font serve here though it lacks the
    // game's characters.
    const std::string_view required[] = {text};
    auto font = VerticalFont::open_face(regular, 0, required, nullptr);
    auto reference = VerticalFont::open_face(regular, 0, required, nullptr);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(reference, nullptr);
    ASSERT_TRUE(reference->use_bold_face(bold, 0, required));

    Surface emboldened(256, 208, black);
    // No bold face is set yet, so weight 700 is made by thickening the regular one, and the result
    // may be kept.
    font->draw_column(emboldened, 200, 10, text, white, 34, 700, 0);
    ASSERT_TRUE(font->use_bold_face(bold, 0, required));
    Surface from_bold_face(256, 208, black);
    font->draw_column(from_bold_face, 200, 10, text, white, 34, 700, 0);
    Surface expected(256, 208, black);
    // The reference took its bold face before drawing anything, so it has no emboldened column to
    // return.
    reference->draw_column(expected, 200, 10, text, white, 34, 700, 0);
    EXPECT_EQ(differing(from_bold_face, expected), 0);
    EXPECT_GT(differing(emboldened, expected), 0) << "the two bolds should differ for this test to mean anything";
}

// A fontconfig set-up in base that knows only the given font directory.
std::filesystem::path fontconfig_with(const std::filesystem::path& dir, const std::filesystem::path& base)
{
    // Makes base as well if needed. The cache lives inside it, so it goes when the caller removes
    // base.
    std::filesystem::create_directories(base / "cache");
    const auto file = base / "fonts.conf";
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // and closed before its path is returned.
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                        << "  <dir>" << dir.string() << "</dir>\n  <cachedir>" << (base / "cache").string()
                        << "</cachedir>\n</fontconfig>\n";
    return file;
}

TEST(VerticalFontOpen, RefusesFacesWithoutTheGamesGlyphs)
{
    const std::filesystem::path latin = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    if (!std::filesystem::exists(latin))
        GTEST_SKIP() << "no " << latin;

    struct Case {
        const char* name;
        // A plain function pointer, which a lambda converts to only if it captures nothing.
        std::unique_ptr<VerticalFont> (*open)(std::string*);
    };
    const testing::TempDir tmp("toeizan-fontconfig");
    // Static so that the lambdas can use it without capturing. It is assigned separately because a
    // static initialiser would run once, while a repeated run of the test makes a new temporary
    // directory.
    static std::filesystem::path config;
    config = fontconfig_with(latin.parent_path(), tmp.path());
    const Case cases[] = {
        {"a Latin face",
         [](std::string* e) {
             return VerticalFont::open_face("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0, texts::all, e);
         }},
        {"a missing file",
         [](std::string* e) { return VerticalFont::open_face("/nonexistent/font.ttf", 0, texts::all, e); }},
        {"a file that is no font", [](std::string* e) { return VerticalFont::open_face(config, 0, texts::all, e); }},
        {"a font set of Latin faces only", [](std::string* e) { return match_vertical_font(texts::all, e, config); }},
        {"a fontconfig file that is missing",
         [](std::string* e) { return match_vertical_font(texts::all, e, "/nonexistent/fonts.conf"); }},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(c.open(&error), nullptr) << c.name;
        // Each refusal must tell the user what to install, name the language concerned, and fit on
        // one line, whatever the cause was.
        EXPECT_NE(error.find("fonts-ipafont-mincho"), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find("日本語"), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    }
}

TEST(VerticalFontOpen, FindsTheInstalledMinchoThroughFontconfig)
{
    std::string error;
    const auto font = match_vertical_font(texts::all, &error);
    ASSERT_NE(font, nullptr) << error;
    // Whatever the user's set-up picks, it must be a face that passes.
    std::string again;
    // Opens the chosen file directly, without fontconfig, so the glyph check is applied to it
    // again.
    EXPECT_NE(VerticalFont::open_face(font->face_file(), 0, texts::all, &again), nullptr) << again;

    const std::filesystem::path ipa = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
    if (std::filesystem::exists(ipa)) {
        const testing::TempDir tmp("toeizan-fontconfig");
        const auto config = fontconfig_with(ipa.parent_path(), tmp.path());
        // With one font directory in the set-up, the result no longer depends on what else is
        // installed.
        const auto only_ipa = match_vertical_font(texts::all, &error, config);
        ASSERT_NE(only_ipa, nullptr) << error;
        // Canonical paths, since the two may reach the same file through different links.
        EXPECT_EQ(std::filesystem::canonical(only_ipa->face_file()), std::filesystem::canonical(ipa));
    }
}

// tate_print on the game window: the display, then presenting it.
TEST(TatePrint, WritesOntoTheDisplayAndPresentsIt)
{
    testing::GameFixture game;
    auto& form = game.form;
    // A copy of the display before any printing, used as the background for each comparison below.
    const Surface cleared = form.display();

    int presents = game.platform.present_count();
    form.tate_print(255, 0, "", white, 12, 0, 0);
    EXPECT_EQ(game.platform.present_count(), presents + 1) << "an empty text still presents";
    EXPECT_TRUE(ink_between(cleared, form.display()).empty());

    presents = game.platform.present_count();
    form.tate_print(255, 0, "実際に刀を振り回してはいけません。");
    EXPECT_EQ(game.platform.present_count(), presents + 1);
    const Ink ink = ink_between(cleared, form.display());
    EXPECT_GE(ink.x0, 255 - 12) << ink;
    // The platform must have received the display with the text already on it, so drawing has to
    // come before presenting.
    EXPECT_EQ(ink_between(form.display(), game.platform.presented()).count, 0) << "the display as presented";

    // The defaults are white, 12, 0, 0.
    Surface explicit_args = cleared;
    std::string error;
    auto font = match_vertical_font(texts::all, &error);
    ASSERT_NE(font, nullptr) << error;
    // Draws the same line onto the saved background with the arguments spelled out. No difference
    // from the window's display means that the call with defaults used these values.
    font->draw_column(explicit_args, 255, 0, "実際に刀を振り回してはいけません。", white, 12, 0, 0);
    EXPECT_EQ(ink_between(explicit_args, form.display()).count, 0);
}

}  // namespace
}  // namespace toeizan
