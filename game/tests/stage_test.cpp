/*
 * Reads the scene layer PicScreen[1] back as text by matching its cells against the sheet's tiles,
 * and compares that with a drawn map of the street. A match names one tile only while no two tiles
 * look alike, which the first test establishes. The Compositing tests flood the light layer
 * PicScreen[2] with one colour, run main_screen and hold the presented picture against a per-pixel
 * model of scene, light and player. The last group puts an unusable sheet, or none, into a
 * temporary directory and expects load_stage to end the process with one error.
 */
#include "game_fixture.h"
#include "platform/surface.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace toeizan {
namespace {

using testing::GameFixture;

constexpr Colorref navy = rgb(0, 0, 64);

// The scene as a picture of its 8 x 8 cells, a row of text per cell row: the
// digit of the sheet's tile a cell copies, '.' for a cell left navy, '?' for
// anything else.
std::string tile_picture(const Form1& f)
{
    // Compares the 64 pixels of cell (c, r) with navy for d = 0, otherwise with tile d, which
    // starts at x = 8 * (d - 1) in the sheet's top rows. Tile 3 is read from columns 16 to 23.
    auto holds_tile = [&f](int c, int r, int d) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const Colorref want = d == 0 ? navy : f.PicGrp.pixel(8 * (d - 1) + x, y);
                if (f.PicScreen[1].pixel(8 * c + x, 8 * r + y) != want)
                    return false;
            }
        }
        return true;
    };
    std::string out;
    for (int r = 0; r < 26; ++r) {
        for (int c = 0; c < 32; ++c) {
            char cell = '?';
            // Navy is tried first and the lowest matching digit wins, so '?' remains only when
            // none of the eight candidates fits.
            for (int d = 0; d <= 7 && cell == '?'; ++d) {
                if (holds_tile(c, r, d))
                    cell = d == 0 ? '.' : static_cast<char>('0' + d);
            }
            out += cell;
        }
        out += '\n';
    }
    return out;
}

// Goes through the 21 pairs of the seven tiles, each once because b starts above a, and stops
// comparing a pair at its first differing pixel.
TEST(Stage, SheetTilesCanBeToldApart)
{
    GameFixture g;
    const Surface& sheet = g.form.PicGrp;
    for (int a = 0; a < 7; ++a) {
        for (int b = a + 1; b < 7; ++b) {
            bool same = true;
            for (int y = 0; y < 8 && same; ++y) {
                for (int x = 0; x < 8 && same; ++x)
                    same = sheet.pixel(8 * a + x, y) == sheet.pixel(8 * b + x, y);
            }
            EXPECT_FALSE(same) << "tiles " << a + 1 << " and " << b + 1
                               << " look alike: the picture below cannot tell them";
        }
    }
}

// The night street, cell by cell: sky with the three posts rising into it,
// then the wall down to the street. Columns 5-7, 13-15 and 21-23 are the
// posts under the lamps.
TEST(Stage, SceneIsTheNightStreet)
{
    GameFixture g;
    const std::string sky = ".....333.....333.....333........\n";
    std::string want;
    // Twelve sky rows here and the fourteen lines below make up the 26 rows that tile_picture
    // returns.
    for (int r = 0; r < 12; ++r)
        want += sky;
    want += "11111333111113331111133311111111\n"  // 12: the edge of the wall
            "22222333222223332222233322222222\n"  // 13
            "22222333222223332222233322222222\n"
            "22222333222223332222233322222222\n"
            "22222333222223332222233322222222\n"  // 16
            "22222444222224442222244422222222\n"  // 17-20: the lit lattices on the posts
            "22222444222224442222244422222222\n"
            "22222444222224442222244422222222\n"
            "22222444222224442222244422222222\n"
            "22222333222223332222233322222222\n"  // 21
            "11111333111113331111133311111111\n"  // 22
            "55555333555553335555533355555555\n"  // 23: the fence along its foot
            "66666666666666666666666666666666\n"  // 24, 25: the street
            "77777777777777777777777777777777\n";
    EXPECT_EQ(tile_picture(g.form), want);
}

// Looks at colours directly instead of through tile_picture, so it does not depend on what the
// sheet's tiles look like.
TEST(Stage, TopTwelveRowsAreNavyButForThePosts)
{
    GameFixture g;
    const Surface& scene = g.form.PicScreen[1];
    int navy_pixels = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 256; ++x) {
            // The posts' cell columns turned into pixels: columns 5-7 run from 5 * 8 = 40 up to,
            // but not including, 8 * 8 = 64.
            const bool post = (x >= 40 && x < 64) || (x >= 104 && x < 128) || (x >= 168 && x < 192);
            if (!post) {
                ASSERT_EQ(scene.pixel(x, y), navy) << "at (" << x << ", " << y << ")";
                ++navy_pixels;
            }
        }
    // Three posts of 24 pixels take 72 of the 256 columns, leaving 96 * 184 = 17664 navy pixels.
    EXPECT_EQ(navy_pixels, 96 * (256 - 72));
}

TEST(Stage, SetsUpLayersAndAngleUnit)
{
    GameFixture g;
    EXPECT_EQ(g.form.PicScreen[0].width(), 256);
    EXPECT_EQ(g.form.PicScreen[0].height(), 208);
    EXPECT_EQ(g.form.PicScreen[1].back_color(), navy);
    EXPECT_EQ(g.form.PicScreen[2].fill_color, white);
    EXPECT_EQ(g.form.PicScreen[2].fore_color, white);
    // Pi / 18 radians is a step of 10 degrees.
    EXPECT_FLOAT_EQ(g.form.st.angle_unit, 3.14159265358979 / 18);
    EXPECT_FALSE(g.platform.window_shown());
}

// Whether (x, y) of the display lies in the player's 32 x 32 box.
bool in_player_box(const Form1& f, int x, int y)
{
    return x >= f.st.player_x && x < f.st.player_x + 32 && y >= 159 && y < 191;
}

class Compositing : public ::testing::Test {
protected:
    void composite(Colorref light)
    {
        // Puts the player's box at columns 224 to 255, so that it reaches into the last column,
        // the one the copy leaves out.
        g.form.st.player_x = 224;
        g.form.st.player_frame = 0;
        g.form.PicScreen[2].fill_rect(0, 0, 256, 208, light);
        g.form.main_screen();
    }
    // What the player adds over a pixel: mask AND, then image XOR.
    Colorref with_player(int x, int y, Colorref under) const
    {
        const Form1& f = g.form;
        // Animation frames lie side by side, 32 pixels apart; images start at sheet row 8 and
        // their masks at row 40. In frame 1, a pixel 5 columns into the box reads sheet column 37.
        const int sx = 32 * f.st.player_frame + x - f.st.player_x, sy = y - 159;
        return (under & f.PicGrp.pixel(sx, 40 + sy)) ^ f.PicGrp.pixel(sx, 8 + sy);
    }

    GameFixture g;
};

TEST_F(Compositing, FullLightShowsTheSceneButTheRightmostColumn)
{
    // A marker colour that must survive main_screen, in the rows of the player's box as well.
    g.form.PicScreen[0].fill_rect(255, 0, 1, 208, rgb(1, 2, 3));
    composite(white);
    const Surface& d = g.platform.presented();
    for (int y = 0; y < 208; ++y) {
        for (int x = 0; x < 255; ++x) {
            const Colorref scene = g.form.PicScreen[1].pixel(x, y);
            const Colorref want = in_player_box(g.form, x, y) ? with_player(x, y, scene) : scene;
            ASSERT_EQ(d.pixel(x, y), want) << "at (" << x << ", " << y << ")";
        }
        ASSERT_EQ(d.pixel(255, y), rgb(1, 2, 3)) << "column 255 was overwritten at row " << y;
    }
}

// Black light ANDs the scene down to black, so with_player reduces to the sprite's image alone.
TEST_F(Compositing, DarknessShowsOnlyThePlayer)
{
    composite(black);
    const Surface& d = g.platform.presented();
    int player_ink = 0;
    for (int y = 0; y < 208; ++y)
        for (int x = 0; x < 255; ++x) {
            if (!in_player_box(g.form, x, y)) {
                ASSERT_EQ(d.pixel(x, y), black) << "at (" << x << ", " << y << ")";
            } else {
                ASSERT_EQ(d.pixel(x, y), with_player(x, y, black));
                // Counts the lit pixels; without the count, an entirely black sprite would pass
                // the comparison too.
                player_ink += d.pixel(x, y) != black;
            }
        }
    EXPECT_GT(player_ink, 50) << "the player should be visible where no lamp shines";
}

// Bad sprite sheets stop start-up with a clear message and status 1.
struct BadSheet {
    // Also becomes part of the gtest test name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* name;
    std::string bytes;
    bool exists;  // false: no file at all
};

// Runs while the parameter table is built, outside any test body, so it creates its own platform
// to find the sheet.
std::string valid_sheet_bytes()
{
    const auto path = HeadlessPlatform().program_dir() / "tz-grp.bmp";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string tiny_bmp()
{
    // A valid 2 x 2, 24-bit bitmap: far smaller than a sprite sheet.
    std::string b = "BM";
    // clang-format off
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i)); };
    auto u16 = [&](std::uint16_t v) { b += static_cast<char>(v); b += static_cast<char>(v >> 8); };
    // File header: size 14 + 40 + 16 = 70 bytes, with the pixels starting at byte 54. A row of two
    // 3-byte pixels is padded from 6 to 8 bytes, hence 16 for two rows.
    u32(54 + 16); u32(0); u32(54);
    u32(40); u32(2); u32(2); u16(1); u16(24); u32(0); u32(16); u32(2835); u32(2835); u32(0); u32(0);
    // clang-format on
    b += std::string(16, '\x7f');
    return b;
}

class BadSheets : public ::testing::TestWithParam<BadSheet> {};

TEST_P(BadSheets, EndStartUpWithAMessage)
{
    const BadSheet& c = GetParam();
    const testing::TempDir tmp("toeizan-sheet");
    const auto& dir = tmp.path();
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // load_stage looks for it.
    if (c.exists)
        std::ofstream(dir / "tz-grp.bmp", std::ios::binary) << c.bytes;

    HeadlessPlatform platform;
    platform.set_program_dir(dir);
    Form1 form(platform);
    // Ending the process arrives here as a ProcessEnded exception carrying the exit status; a
    // plain return from load_stage reaches FAIL.
    try {
        form.load_stage();
        FAIL() << "start-up went on";
    } catch (const ProcessEnded& e) {
        EXPECT_EQ(e.status, 1);
    }
    // Must be an ASSERT, as the next check indexes the first error.
    ASSERT_EQ(platform.errors().size(), 1u);
    EXPECT_NE(platform.errors()[0].find((dir / "tz-grp.bmp").string()), std::string::npos) << platform.errors()[0];
    EXPECT_FALSE(platform.window_shown());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, BadSheets, ::testing::Values(
    BadSheet{"missing", "", false},
    BadSheet{"empty", "", true},
    BadSheet{"truncated", valid_sheet_bytes().substr(0, 1000), true},
    BadSheet{"garbage", std::string(5000, '\x5a'), true},
    BadSheet{"too_small", tiny_bmp(), true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace toeizan
