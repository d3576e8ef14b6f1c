/*
 * Checks glyph drawing from the bottom up: the number type, then one blended pixel, then a whole
 * box of coverage. The rules of the 26.6 type are static assertions, so breaking one stops the
 * build rather than failing a run. The blend of a single pixel is compared with plain integer
 * arithmetic over its whole input range. The box test then draws on a tiny surface and compares it
 * as text, using that same pixel blend to recognise half-covered pixels.
 */
#include "platform/glyph_raster.h"
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

namespace toeizan {
namespace {

// 26.6 and whole pixels do not mix: neither adds to, compares with nor turns
// into the other without a word.
template <class A, class B>
concept adds = requires(A a, B b)
{
    // Only asks whether the expression compiles; it is never evaluated.
    a + b;
};
template <class A, class B>
concept subtracts = requires(A a, B b)
{
    a - b;
};
template <class A, class B>
concept compares = requires(A a, B b)
{
    a < b;
};
// The positive cases keep the refusals below meaningful: a concept that was false for everything
// would pass those too.
static_assert(adds<Fixed26, Fixed26> && subtracts<Fixed26, Fixed26> && compares<Fixed26, Fixed26>);
static_assert(!adds<Fixed26, FT_Pos> && !adds<FT_Pos, Fixed26> && !adds<Fixed26, int>);
static_assert(!subtracts<Fixed26, FT_Pos> && !subtracts<FT_Pos, Fixed26>);
static_assert(!compares<Fixed26, FT_Pos> && !compares<int, Fixed26>);
static_assert(!std::convertible_to<FT_Pos, Fixed26> && !std::convertible_to<Fixed26, FT_Pos>);
static_assert(!std::convertible_to<int, Fixed26> && !std::convertible_to<Fixed26, int>);
// Scaling by a number is no mixing.
static_assert(Fixed26::pixels(3) * 2 == Fixed26::pixels(6) && Fixed26::pixels(3) / 2 == Fixed26::from_raw(96));

// Whole pixels from 26.6 round toward the named side on both sides of zero.
static_assert(pixels_floor(Fixed26::from_raw(-1)) == -1 && pixels_floor(Fixed26::from_raw(-64)) == -1 &&
              pixels_floor(Fixed26::from_raw(-65)) == -2 && pixels_floor(Fixed26::from_raw(63)) == 0);
static_assert(pixels_ceil(Fixed26::from_raw(1)) == 1 && pixels_ceil(Fixed26::from_raw(-63)) == 0 &&
              pixels_ceil(Fixed26::from_raw(64)) == 1);
// Halves round upward, not away from zero: 32/64 gives 1, but -32/64 gives 0.
static_assert(pixels_round(Fixed26::from_raw(31)) == 0 && pixels_round(Fixed26::from_raw(32)) == 1 &&
              pixels_round(Fixed26::from_raw(-32)) == 0 && pixels_round(Fixed26::from_raw(-33)) == -1);

unsigned channel(Colorref c, int shift)
{
    return c >> shift & 0xFF;
}

TEST(BlendPixelTest, EveryChannelIsTheRoundedMixAtEveryAlpha)
{
    // Every alpha, every value under and over, in each channel; the other
    // channels hold other values at the same time, so that a carry from one
    // lane into the next shows.
    for (unsigned alpha = 0; alpha <= 255; ++alpha) {
        for (unsigned d = 0; d <= 255; ++d) {
            for (unsigned c = 0; c <= 255; ++c) {
                // Each channel's formula is a one-to-one map of 0 to 255, so the two loops take
                // all three channels through every pair of values.
                const Colorref under = rgb(static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(255 - d),
                                           static_cast<std::uint8_t>(d ^ 0x55));
                const Colorref over = rgb(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c ^ 0xAA),
                                          static_cast<std::uint8_t>(255 - c));
                const Colorref got = blend_pixel(under, over, alpha);
                // A carry out of the channel at bit 16 would land in this top byte.
                ASSERT_EQ(got >> 24, 0u) << "alpha " << alpha << ", " << d << " under " << c;
                for (const int shift : {0, 8, 16}) {
                    const unsigned u = channel(under, shift), o = channel(over, shift);
                    // Adding 127 before dividing rounds to nearest; 255 is odd, so no ties arise.
                    // With 0 under 1, alpha 127 gives 254 / 255 = 0 and alpha 128 gives 255 / 255
                    // = 1.
                    const unsigned want = (u * (255 - alpha) + o * alpha + 127) / 255;
                    ASSERT_EQ(channel(got, shift), want)
                        << "channel at bit " << shift << ": " << u << " under " << o << " at alpha " << alpha;
                }
            }
        }
    }
}

std::string picture(const Surface& s)
{
    std::string out = "\n";
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            const Colorref c = s.pixel(x, y);
            // Any colour outside the three expected becomes '?', which no expected picture
            // contains, so a slightly wrong blend fails too.
            out += c == rgb(0, 0, 64)                            ? '.'
                   : c == white                                  ? '#'
                   : c == blend_pixel(rgb(0, 0, 64), white, 128) ? '+'
                                                                 : '?';
        }
        out += '\n';
    }
    return out;
}

TEST(BlendCoverageTest, BlendsTheBoxRowByRowAndLeavesAlphaZeroAlone)
{
    struct Case {
        const char* name;
        // Left, top, width and height. The alphas run row by row with no padding: in the first
        // case 255, 0, 128 fill x 1 to 3 of row 1, giving ".#.+.".
        GlyphCoverage box;
        std::vector<unsigned char> alpha;
        const char* expected;
    };
    const Case cases[] = {
        {"inside", {1, 1, 3, 2}, {255, 0, 128, 128, 255, 0}, "\n.....\n.#.+.\n.+#..\n.....\n"},
        {"against the right and bottom edges", {3, 2, 2, 2}, {255, 255, 128, 255}, "\n.....\n.....\n...##\n...+#\n"},
        {"the whole surface", {0, 0, 5, 4}, std::vector<unsigned char>(20, 255), "\n#####\n#####\n#####\n#####\n"},
        {"nothing", {2, 2, 0, 0}, {}, "\n.....\n.....\n.....\n.....\n"},
    };
    for (const Case& c : cases) {
        // A fresh surface for each case, so no box shows through in the next picture.
        Surface s(5, 4, rgb(0, 0, 64));
        blend_coverage(s, c.box, c.alpha.data(), white);
        EXPECT_EQ(picture(s), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace toeizan
