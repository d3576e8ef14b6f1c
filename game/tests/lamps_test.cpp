#include "attempt_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace toeizan {
namespace {

using testing::AttemptDriver;
using testing::GameFixture;

enum class Look { Solid, Hatched, Dark };

const char* look_name(Look l)
{
    switch (l) {
    case Look::Solid:
        return "solid";
    case Look::Hatched:
        return "hatched";
    case Look::Dark:
        return "dark";
    }
    return "?";
}

// Edges of lamp i's cone on row y, from its 24-pixel top to its bottom
// widened by the spread on each side.
double cone_left(int i, int spread, int y)
{
    return 168 - 64 * i - spread * y / 207.0;
}
double cone_right(int i, int spread, int y)
{
    return 191 - 64 * i + spread * y / 207.0;
}

// How lamp i looks on the light layer, judged on the cone's inside two
// pixels clear of its edges, over rows where no other cone reaches
// (spreads up to 40).
Look look_of(const Surface& light, int i, int spread)
{
    int white_count = 0, black_count = 0, other = 0;
    for (int y = 2; y <= 100; ++y) {
        for (int x = static_cast<int>(cone_left(i, spread, y)) + 2; x <= cone_right(i, spread, y) - 2; ++x) {
            const Colorref c = light.pixel(x, y);
            white_count += c == white;
            black_count += c == black;
            other += c != white && c != black;
        }
    }
    if (other > 0)
        return Look::Dark;  // neither; reported as a mismatch below unless dark was wanted
    if (black_count == 0)
        return Look::Solid;
    if (white_count == 0)
        return Look::Dark;
    // A cross-hatch inks a quarter of its 8 x 8 cell; allow for the edges.
    const double share = double(white_count) / (white_count + black_count);
    return share > 0.15 && share < 0.4 ? Look::Hatched : Look::Solid;
}

// Black between and beside the cones, two pixels clear of their edges.
int lit_outside(const Surface& light, int spread)
{
    int lit = 0;
    for (int y = 0; y <= 100; ++y) {
        for (int x = 0; x < light.width(); ++x) {
            bool near_cone = false;
            for (int i = 0; i < 3; ++i)
                near_cone |= x >= cone_left(i, spread, y) - 2 && x <= cone_right(i, spread, y) + 2;
            lit += !near_cone && light.pixel(x, y) != black;
        }
    }
    return lit;
}

struct LampCase {
    const char* name;
    std::uint8_t lamp_state;
    std::uint8_t flicker_count;
    std::uint8_t spread;
    std::array<Look, 3> looks;  // right, middle, left
};

const LampCase lamp_cases[] = {
    {"all steady", all_lamps_steady, 0, 31, {Look::Solid, Look::Solid, Look::Solid}},
    {"all steady whatever the count", all_lamps_steady, 3, 28, {Look::Solid, Look::Solid, Look::Solid}},
    {"all flickering, count 0: dark", 0, 0, 31, {Look::Dark, Look::Dark, Look::Dark}},
    {"all flickering, count 1: hatched", 0, 1, 31, {Look::Hatched, Look::Hatched, Look::Hatched}},
    {"right and left steady, count 2", 5, 2, 31, {Look::Solid, Look::Dark, Look::Solid}},
    {"middle steady, count 3", 2, 3, 0, {Look::Hatched, Look::Solid, Look::Hatched}},
    {"right steady, count 1", 1, 1, 40, {Look::Solid, Look::Hatched, Look::Hatched}},
    {"left steady, count 4", 4, 4, 15, {Look::Dark, Look::Dark, Look::Solid}},
};

void PrintTo(const LampCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreetlampLooks : public ::testing::TestWithParam<LampCase> {};

TEST_P(StreetlampLooks, DrawsEachConeSolidHatchedOrDarkByItsBitAndTheCount)
{
    const LampCase& c = GetParam();
    GameFixture g;
    auto& s = g.form.st;
    s.lamp_state = c.lamp_state;
    s.flicker_count = c.flicker_count;
    s.lamp_spread = c.spread;
    // Whatever lay on the light layer goes; the other surfaces stay.
    g.form.light().fill_rect(0, 0, 256, 208, rgb(255, 0, 0));
    const Surface scene = g.form.scene();
    const Surface display = g.form.display();

    g.form.streetlamp();

    const Surface& light = g.form.light();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(look_name(look_of(light, i, c.spread)), std::string(look_name(c.looks[static_cast<std::size_t>(i)])))
            << "lamp " << i;
        // The top edge is outlined even when hatched.
        const Colorref top = c.looks[static_cast<std::size_t>(i)] == Look::Dark ? black : white;
        for (int x = 168 - 64 * i; x <= 191 - 64 * i; ++x)
            ASSERT_EQ(light.pixel(x, 0), top) << "lamp " << i << " top edge at x " << x;
        EXPECT_EQ(light.pixel(167 - 64 * i, 0), black) << "lamp " << i;
        EXPECT_EQ(light.pixel(192 - 64 * i, 0), black) << "lamp " << i;
    }
    EXPECT_EQ(lit_outside(light, c.spread), 0);
    EXPECT_EQ(testing::describe_difference(g.form.scene(), scene), "none");
    EXPECT_EQ(testing::describe_difference(g.form.display(), display), "none");
}

INSTANTIATE_TEST_SUITE_P(Rows, StreetlampLooks, ::testing::ValuesIn(lamp_cases),
                         [](const auto& info) { return testing::row_name(info.param.name); });

TEST(Streetlamp, TheWidestConesOfNightOneAreClippedToTheLayer)
{
    GameFixture g;
    auto& s = g.form.st;
    s.lamp_state = all_lamps_steady;
    s.flicker_count = 0;
    s.lamp_spread = 255;
    g.form.streetlamp();

    const Surface& light = g.form.light();
    // The bottom row is lit from edge to edge; the top row only over the
    // three posts.
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(light.pixel(x, 207), white) << "bottom row at x " << x;
    for (int x = 0; x < 256; ++x) {
        const bool over_post = (x >= 40 && x <= 63) || (x >= 104 && x <= 127) || (x >= 168 && x <= 191);
        ASSERT_EQ(light.pixel(x, 0), over_post ? white : black) << "top row at x " << x;
    }
    // Each cone widens by 255 pixels a side over 207 rows: the left one
    // reaches the layer's left edge at about row 32.
    EXPECT_EQ(light.pixel(168 - 120, 104), white);
    EXPECT_EQ(light.pixel(0, 30), black);
    EXPECT_EQ(light.pixel(0, 35), white);
}

// The lamps as streetlamp draws them for a given state, on a window of their
// own.
class LampReference {
public:
    const Surface& draw(std::uint8_t lamp_state, std::uint8_t flicker_count, std::uint8_t spread)
    {
        ref_.form.st.lamp_state = lamp_state;
        ref_.form.st.flicker_count = flicker_count;
        ref_.form.st.lamp_spread = spread;
        ref_.form.streetlamp();
        return ref_.form.light();
    }

private:
    GameFixture ref_;
};

struct Light {
    std::uint8_t lamp_state;
    std::uint8_t flicker_count;
    bool operator==(const Light&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Light& l)
{
    return os << "lamps " << int(l.lamp_state) << " count " << int(l.flicker_count);
}

// Night 1 flickers every 38 frames of steady light; a flicker lasts five
// frames, the last of them steady again. The light layer is redrawn on the
// first frame, on every frame of a flicker and once as it ends, and left
// alone in between.
TEST(Streetlamp, AFlickerLastsFiveFramesAndTheLightIsRedrawnOnlyThen)
{
    GameFixture g;
    AttemptDriver d(g);
    LampReference reference;
    constexpr Point marker{80, 1};  // between the middle and left cones
    constexpr Colorref marker_colour = rgb(255, 0, 0);
    std::vector<Light> lights;
    std::vector<bool> marker_kept;
    std::vector<std::string> wrong_light;
    d.at_frame = [&](int k, GameState& s) {
        lights.push_back({s.lamp_state, s.flicker_count});
        Surface& light = g.form.light();
        marker_kept.push_back(light.pixel(marker.x, marker.y) == marker_colour);
        {
            const Surface& want = reference.draw(s.lamp_state, s.flicker_count, 255);
            Surface got = light;
            got.set_pixel(marker.x, marker.y, want.pixel(marker.x, marker.y));
            const std::string diff = testing::describe_difference(got, want);
            if (diff != "none")
                wrong_light.push_back("frame " + std::to_string(k) + ": " + diff);
        }
        if (k == 5 || k == 60)
            light.set_pixel(marker.x, marker.y, marker_colour);
        // Keep the leaf aloft long enough to see three flickers.
        if (k < 130)
            testing::steer_next_step(s, 60, 50);
    };
    d.play(1);

    ASSERT_GT(lights.size(), 130u);
    EXPECT_TRUE(wrong_light.empty()) << wrong_light.front();

    // Steady until frame 37, the 38th; then counts 0 to 3 with some lamp
    // unsteady, then steady again at count 4; the next one 38 frames of the
    // timer later.
    for (int start : {37, 79, 121}) {
        SCOPED_TRACE("flicker from frame " + std::to_string(start));
        EXPECT_EQ(lights[static_cast<std::size_t>(start - 1)].lamp_state, all_lamps_steady);
        for (std::uint8_t c = 0; c < 4; ++c) {
            const Light l = lights[static_cast<std::size_t>(start + c)];
            EXPECT_LT(l.lamp_state, all_lamps_steady) << "frame " << start + c;
            EXPECT_EQ(l.flicker_count, c) << "frame " << start + c;
        }
        EXPECT_EQ(lights[static_cast<std::size_t>(start + 4)], (Light{all_lamps_steady, 4}));
    }
    for (std::size_t k = 0; k < 37; ++k)
        EXPECT_EQ(lights[k].lamp_state, all_lamps_steady) << "frame " << k;

    // The marker painted at frame 5 lasts through the steady frames and
    // goes with the redraw at the flicker's start.
    for (std::size_t k = 6; k < 37; ++k)
        EXPECT_TRUE(marker_kept[k]) << "light layer redrawn at steady frame " << k;
    EXPECT_FALSE(marker_kept[37]);
    // Painted at 60, after the flicker's last redraw at 41.
    for (std::size_t k = 61; k < 79; ++k)
        EXPECT_TRUE(marker_kept[k]) << "light layer redrawn at steady frame " << k;
    EXPECT_FALSE(marker_kept[79]);
}

}  // namespace
}  // namespace toeizan
