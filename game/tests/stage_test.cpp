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

// The tile that should fill cell (c, r) of the scene, 0 for none.
int expected_tile(int c, int r)
{
    static const char* const patterns[] = {
        "00000333000003330000033300000000", "11111333111113331111133311111111",
        "22222333222223332222233322222222", "22222444222224442222244422222222",
        "55555333555553335555533355555555", "66666666666666666666666666666666",
        "77777777777777777777777777777777"};
    static const char* const row_map = "00000000000012222333321456";
    return patterns[row_map[r] - '0'][c] - '0';
}

// Where cell (c, r) differs from what the tile map asks, or "".
std::string cell_mismatch(const Form1& f, int c, int r)
{
    const int d = expected_tile(c, r);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const Colorref want = d == 0 ? navy : f.PicGrp.pixel(8 * (d - 1) + x, y);
            const Colorref got = f.PicScreen[1].pixel(8 * c + x, 8 * r + y);
            if (want != got)
                return "cell (" + std::to_string(c) + ", " + std::to_string(r) + ") tile " + std::to_string(d) +
                       " differs at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return "";
}

TEST(Stage, SceneFollowsTheTileMap)
{
    GameFixture g;
    for (int r = 0; r < 26; ++r)
        for (int c = 0; c < 32; ++c)
            EXPECT_EQ(cell_mismatch(g.form, c, r), "");
}

TEST(Stage, TopTwelveRowsAreNavyButForThePosts)
{
    GameFixture g;
    const Surface& scene = g.form.PicScreen[1];
    int navy_pixels = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool post = (x >= 40 && x < 64) || (x >= 104 && x < 128) || (x >= 168 && x < 192);
            if (!post) {
                ASSERT_EQ(scene.pixel(x, y), navy) << "at (" << x << ", " << y << ")";
                ++navy_pixels;
            }
        }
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
        g.form.st.player_x = 224;
        g.form.st.player_frame = 0;
        g.form.PicScreen[2].fill_rect(0, 0, 256, 208, light);
        g.form.main_screen();
    }
    // What the player adds over a pixel: mask AND, then image XOR.
    Colorref with_player(int x, int y, Colorref under) const
    {
        const Form1& f = g.form;
        const int sx = 32 * f.st.player_frame + x - f.st.player_x, sy = y - 159;
        return (under & f.PicGrp.pixel(sx, 40 + sy)) ^ f.PicGrp.pixel(sx, 8 + sy);
    }

    GameFixture g;
};

TEST_F(Compositing, FullLightShowsTheSceneButTheRightmostColumn)
{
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
                player_ink += d.pixel(x, y) != black;
            }
        }
    EXPECT_GT(player_ink, 50) << "the player should be visible where no lamp shines";
}

// Bad sprite sheets stop start-up with a clear message and status 1.
struct BadSheet {
    const char* name;
    std::string bytes;
    bool exists;  // false: no file at all
};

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
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i)); };
    auto u16 = [&](std::uint16_t v) { b += static_cast<char>(v); b += static_cast<char>(v >> 8); };
    u32(54 + 16); u32(0); u32(54);
    u32(40); u32(2); u32(2); u16(1); u16(24); u32(0); u32(16); u32(2835); u32(2835); u32(0); u32(0);
    b += std::string(16, '\x7f');
    return b;
}

class BadSheets : public ::testing::TestWithParam<BadSheet> {};

TEST_P(BadSheets, EndStartUpWithAMessage)
{
    const BadSheet& c = GetParam();
    const testing::TempDir tmp("toeizan-sheet");
    const auto& dir = tmp.path();
    if (c.exists)
        std::ofstream(dir / "tz-grp.bmp", std::ios::binary) << c.bytes;

    HeadlessPlatform platform;
    platform.set_program_dir(dir);
    Form1 form(platform);
    try {
        form.load_stage();
        FAIL() << "start-up went on";
    } catch (const ProcessEnded& e) {
        EXPECT_EQ(e.status, 1);
    }
    ASSERT_EQ(platform.errors().size(), 1u);
    EXPECT_NE(platform.errors()[0].find((dir / "tz-grp.bmp").string()), std::string::npos) << platform.errors()[0];
    EXPECT_FALSE(platform.window_shown());
}

INSTANTIATE_TEST_SUITE_P(Table, BadSheets, ::testing::Values(
    BadSheet{"missing", "", false},
    BadSheet{"empty", "", true},
    BadSheet{"truncated", valid_sheet_bytes().substr(0, 1000), true},
    BadSheet{"garbage", std::string(5000, '\x5a'), true},
    BadSheet{"too_small", tiny_bmp(), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toeizan
