/*
 * Checks a software drawing surface: fills, block transfers with raster operations, and polygons
 * with solid or cross-hatched insides. The smaller tests draw on a surface, turn its pixels into
 * text through a colour legend and compare that with a picture written out by hand. The last part
 * holds a slow pixel-by-pixel model of the same operations; a seeded random script is played on
 * surfaces and models side by side, and they are compared after each step. Polygons take their
 * colours and fill style from fields of the surface, so those have to be set before the call.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace toeizan {
namespace {

// Serves as the background where a pixel left alone must be told apart from both black and white.
constexpr Colorref grey = rgb(0x99, 0x99, 0x99);
constexpr Colorref red = rgb(255, 0, 0);

// Renders a region as text, one character a pixel, a row a line; colours
// missing from the legend show as '?'.
std::string picture(const Surface& s, int x0, int y0, int w, int h, const std::map<Colorref, char>& legend)
{
    // The leading newline starts the picture on a line of its own in a failure message. rows puts
    // the same one in front, so the two strings can be compared directly.
    std::string out = "\n";
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const auto it = legend.find(s.pixel(x, y));
            out += it == legend.end() ? '?' : it->second;
        }
        out += '\n';
    }
    return out;
}

std::string picture(const Surface& s, const std::map<Colorref, char>& legend)
{
    return picture(s, 0, 0, s.width(), s.height(), legend);
}

// "abc/def" -> "\nabc\ndef\n", to write pictures on one line.
std::string rows(std::string_view slashed)
{
    std::string out = "\n";
    for (char c : slashed)
        out += c == '/' ? '\n' : c;
    // Slashes stand between rows, so the last row gets its newline here. A slash at the end of the
    // input would add an empty row and match no picture.
    return out + '\n';
}

Surface filled(int w, int h, Colorref c)
{
    return Surface(w, h, c);
}

TEST(SurfaceTest, StartsInItsBackgroundAndSettingTheBackgroundClears)
{
    Surface s(3, 2, rgb(0, 0, 64));
    EXPECT_EQ(s.width(), 3);
    EXPECT_EQ(s.height(), 2);
    EXPECT_EQ(picture(s, {{rgb(0, 0, 64), 'n'}}), rows("nnn/nnn"));

    s.set_pixel(1, 1, white);
    s.set_pixel(5, 5, white);  // outside: ignored
    s.set_back_color(red);
    EXPECT_EQ(s.back_color(), red);
    EXPECT_EQ(picture(s, {{red, 'r'}}), rows("rrr/rrr"));

    // Painted white first so that clear has something to undo. It must bring back the red set
    // last, not the colour the surface was made with.
    s.fill_rect(0, 0, 3, 2, white);
    s.clear();
    EXPECT_EQ(picture(s, {{red, 'r'}}), rows("rrr/rrr"));

    // A negative width counts as zero. Taken as it is, -4 * 3 would turn into an enormous unsigned
    // pixel count.
    EXPECT_EQ(Surface(-4, 3).pixels().size(), 0u);
}

// One operation on a destination and a source of a single colour each, with the single colour that
// must result. 0xCC is 11001100 and 0xAA is 10101010, so the and gives 10001000, 0x88, and the
// exclusive or gives 01100110, 0x66.
struct RopCase {
    const char* name;
    Rop rop;
    Colorref dst;
    Colorref src;
    Colorref expected;
};

// Per bit: dst 1100 and src 1010 give every combination, in every colour byte.
const RopCase rop_cases[] = {
    {"copy takes the source", Rop::SrcCopy, 0x00CCCCCC, 0x00AAAAAA, 0x00AAAAAA},
    {"and keeps bits set in both", Rop::SrcAnd, 0x00CCCCCC, 0x00AAAAAA, 0x00888888},
    {"invert keeps bits set in one", Rop::SrcInvert, 0x00CCCCCC, 0x00AAAAAA, 0x00666666},
    {"a white mask keeps the scene", Rop::SrcAnd, 0x00123456, white, 0x00123456},
    {"a black mask cuts the scene out", Rop::SrcAnd, 0x00123456, black, black},
    {"a black image leaves the pixel", Rop::SrcInvert, 0x00123456, black, 0x00123456},
    {"an image on a cut-out shows as is", Rop::SrcInvert, black, 0x00ABCDEF, 0x00ABCDEF},
    {"copy of black over white", Rop::SrcCopy, white, black, black},
};

TEST(BitBltTest, RasterOperationsActOnEveryColourBit)
{
    for (const RopCase& c : rop_cases) {
        SCOPED_TRACE(c.name);
        // Wide enough to run the row loops over more than a few pixels.
        Surface dst = filled(37, 3, c.dst);
        const Surface src = filled(37, 3, c.src);
        bit_blt(dst, 0, 0, 37, 3, src, 0, 0, c.rop);
        // A width of 37 is no multiple of 2, 4 or 8, so a row loop working in groups has pixels
        // left over at the end, and these are checked as well.
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 37; ++x) {
                ASSERT_EQ(dst.pixel(x, y), c.expected) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(BitBltTest, MaskThenImageDrawsASpriteOverTheBackground)
{
    // Sprite 3 x 1: transparent, opaque red, transparent.
    Surface mask(3, 1, white), image(3, 1, black);
    mask.set_pixel(1, 0, black);
    image.set_pixel(1, 0, red);
    Surface dst(3, 1, grey);
    // The mask has to go first. It keeps the grey where it is white and leaves 0 where it is
    // black; the invert then turns that 0 into red and changes nothing where the image is black.
    // In the other order the black mask pixel would wipe out the red just drawn.
    bit_blt(dst, 0, 0, 3, 1, mask, 0, 0, Rop::SrcAnd);
    bit_blt(dst, 0, 0, 3, 1, image, 0, 0, Rop::SrcInvert);
    EXPECT_EQ(picture(dst, {{grey, '.'}, {red, 'R'}}), rows(".R."));
}

// x, y is the block's corner in the destination and sx, sy its corner in the source. Destination
// pixel (X, Y) takes source pixel (X - x + sx, Y - y + sy) if both lie inside their images and the
// block.
struct ClipCase {
    const char* name;
    int x, y, w, h, sx, sy;
    const char* expected;  // the 4 x 4 destination afterwards
};

// In the case clipped on different sides, x = -1, y = 1, sx = 2, sy = -1: destination (0, 2) reads
// source (3, 0), which is d, and (0, 3) reads (3, 1), which is h. Row 1 would read source row -1
// and column 1 would read source column 4, so both stay grey. In the cases at the far end of int,
// sums such as INT_MAX + 4 do not fit an int.
const ClipCase clip_cases[] = {
    {"whole block", 0, 0, 4, 4, 0, 0, "abcd/efgh/ijkl/mnop"},
    {"source x -8 copies nothing", 0, 0, 4, 4, -8, 0, "..../..../..../...."},
    {"source one column left of the image", 0, 0, 4, 4, -1, 0, ".abc/.efg/.ijk/.mno"},
    {"source running off the bottom", 0, 0, 4, 4, 0, 2, "ijkl/mnop/..../...."},
    {"destination off the right edge", 2, 0, 4, 4, 0, 0, "..ab/..ef/..ij/..mn"},
    {"destination above the top", 0, -3, 4, 4, 0, 0, "mnop/..../..../...."},
    {"both clipped, on different sides", -1, 1, 4, 4, 2, -1, "..../..../d.../h..."},
    {"block larger than both images", -2, -2, 100, 100, 0, 0, "kl../op../..../...."},
    {"inner block", 1, 1, 2, 2, 1, 1, "..../.fg./.jk./...."},
    {"zero width", 0, 0, 0, 4, 0, 0, "..../..../..../...."},
    {"negative size", 0, 0, -4, -4, 0, 0, "..../..../..../...."},
    {"destination at the far end of int", INT_MAX, INT_MAX, 4, 4, 0, 0, "..../..../..../...."},
    {"source at the far end of int", 0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN, "..../..../..../...."},
    {"huge block from the origin", 0, 0, INT_MAX, INT_MAX, 0, 0, "abcd/efgh/ijkl/mnop"},
};

TEST(BitBltTest, CopiesOnlyPixelsInsideBothImages)
{
    Surface src(4, 4);
    std::map<Colorref, char> legend{{grey, '.'}};
    for (int i = 0; i < 16; ++i) {
        // Gives each source pixel a colour and a letter of its own in reading order, so a wrong
        // offset shows at once: i = 6 lands at (2, 1) as g. The colours run from 1 to 16, clear of
        // the grey destination.
        src.set_pixel(i % 4, i / 4, Colorref(i + 1));
        legend[Colorref(i + 1)] = static_cast<char>('a' + i);
    }
    for (const ClipCase& c : clip_cases) {
        Surface dst(4, 4, grey);
        bit_blt(dst, c.x, c.y, c.w, c.h, src, c.sx, c.sy, Rop::SrcCopy);
        EXPECT_EQ(picture(dst, legend), rows(c.expected)) << c.name;
    }
}

TEST(BitBltTest, OverlappingBlockOfOneSurfaceReadsTheSourceBeforeWriting)
{
    struct Case {
        const char* name;
        int x, sx;
        Rop rop;
        std::vector<Colorref> expected;
    };
    // The pixels start as 1, 2, 4, 8, 16, 32, one bit each, so a result shows which pixels went
    // into it. Inverting with the left neighbour gives pixel 2 the value 4 ^ 2 = 6. A loop writing
    // from left to right in place would read the 3 already stored in pixel 1 and get 7.
    const Case cases[] = {
        {"copy one to the right", 1, 0, Rop::SrcCopy, {1, 1, 2, 4, 8, 16}},
        {"copy one to the left", 0, 1, Rop::SrcCopy, {2, 4, 8, 16, 32, 32}},
        {"invert with the left neighbour", 1, 0, Rop::SrcInvert, {1, 3, 6, 12, 24, 48}},
        {"and with the right neighbour", 0, 1, Rop::SrcAnd, {0, 0, 0, 0, 0, 32}},
        {"invert onto itself", 0, 0, Rop::SrcInvert, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Surface s(6, 1);
        for (int i = 0; i < 6; ++i)
            s.set_pixel(i, 0, Colorref(1) << i);
        // A shifted block is 5 wide to stay inside the six pixels, so one pixel is not written:
        // pixel 0 keeps its 1 when copying right, pixel 5 its 32 when copying left. The unshifted
        // block covers all six.
        bit_blt(s, c.x, 0, 5 + (c.x == c.sx ? 1 : 0), 1, s, c.sx, 0, c.rop);
        const std::vector<Colorref> got(s.pixels().begin(), s.pixels().end());
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(SurfaceTest, FillRectIsClippedToTheImage)
{
    struct Case {
        const char* name;
        int x, y, w, h;
        const char* expected;
    };
    // The last two numbers are a size, not a corner. Over the top left, x = -2 with width 3 covers
    // columns -2 to 0 and y = -1 with height 2 covers rows -1 and 0, which leaves only pixel (0,
    // 0). A negative size draws nothing; it is not turned round into a rectangle on the other
    // side.
    const Case cases[] = {
        {"inside", 1, 1, 2, 2, "...../.##../.##../....."},
        {"over the top left corner", -2, -1, 3, 2, "#..../...../...../....."},
        {"over the bottom right corner", 3, 2, 10, 10, "...../...../...##/...##"},
        {"the whole image and more", -5, -5, 20, 20, "#####/#####/#####/#####"},
        {"negative size", 3, 3, -2, -2, "...../...../...../....."},
        {"far off", INT_MAX, INT_MIN, INT_MAX, INT_MAX, "...../...../...../....."},
    };
    for (const Case& c : cases) {
        Surface s(5, 4, grey);
        s.fill_rect(c.x, c.y, c.w, c.h, white);
        EXPECT_EQ(picture(s, {{grey, '.'}, {white, '#'}}), rows(c.expected)) << c.name;
    }
}

TEST(SurfaceTest, FillBoxIncludesBothCornersInEitherOrder)
{
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        const char* expected;
    };
    // Here the last two numbers are the opposite corner, which is itself filled: 3, 2 to 4, 3 is a
    // block of two by two, and equal corners give one pixel rather than none.
    const Case cases[] = {
        {"inside", 1, 1, 2, 2, "...../.##../.##../....."},
        {"one pixel", 3, 2, 3, 2, "...../...../...#./....."},
        {"corners swapped", 2, 2, 1, 1, "...../.##../.##../....."},
        {"to the last column and row", 3, 2, 4, 3, "...../...../...##/...##"},
        {"over every edge", -5, -5, 20, 20, "#####/#####/#####/#####"},
        {"far off", INT_MAX, INT_MIN, INT_MAX, INT_MIN, "...../...../...../....."},
        {"left of the image", -3, 0, -1, 3, "...../...../...../....."},
    };
    for (const Case& c : cases) {
        Surface s(5, 4, grey);
        s.fill_box(c.x1, c.y1, c.x2, c.y2, white);
        EXPECT_EQ(picture(s, {{grey, '.'}, {white, '#'}}), rows(c.expected)) << c.name;
    }
}

// Sets the surface's drawing fields before calling polygon, which reads them. By default the
// inside and the outline are both white, so a test that must tell them apart passes another fore
// colour.
Surface polygon_on(int w, int h, std::vector<Point> points, FillStyle style = FillStyle::Solid, Colorref fill = white,
                   Colorref fore = white, Colorref back = black)
{
    Surface s(w, h, back);
    s.fill_color = fill;
    s.fore_color = fore;
    s.fill_style = style;
    s.polygon(points);
    return s;
}

TEST(PolygonTest, FillsTheInsideAndOutlinesEveryEdge)
{
    // The slanted edge runs along x + y = 8. On row 4 it is at column 4, so the row has outline at
    // 1 and 4 with fill at 2 and 3 between them. On row 7 the shape is down to the single corner
    // (1, 7).
    const Surface s = polygon_on(9, 9, {{1, 1}, {7, 1}, {1, 7}}, FillStyle::Solid, white, red, grey);
    EXPECT_EQ(picture(s, {{grey, '.'}, {white, '#'}, {red, 'o'}}), rows("........./"
                                                                        ".ooooooo./"
                                                                        ".o####o../"
                                                                        ".o###o.../"
                                                                        ".o##o..../"
                                                                        ".o#o...../"
                                                                        ".oo....../"
                                                                        ".o......./"
                                                                        "........."));
}

TEST(PolygonTest, CoversAConcaveShapeWithItsBoundaryWhicheverWayItIsWound)
{
    // A gate: two legs joined at the top, the gap between them open below.
    std::vector<Point> gate{{0, 0}, {8, 0}, {8, 6}, {6, 6}, {6, 2}, {2, 2}, {2, 6}, {0, 6}};
    // Boundary pixels belong to the shape, so each leg is three columns wide, 0 to 2 and 6 to 8.
    // Row 2 is unbroken because the top of the gap is an edge drawn along it; the gap itself is
    // columns 3 to 5 from row 3 down.
    const std::string expected = rows("#########./"
                                      "#########./"
                                      "#########./"
                                      "###...###./"
                                      "###...###./"
                                      "###...###./"
                                      "###...###./"
                                      "..........");
    const std::map<Colorref, char> legend{{black, '.'}, {white, '#'}};
    EXPECT_EQ(picture(polygon_on(10, 8, gate), legend), expected) << "clockwise";
    // Reversing the list keeps the same edges but turns the direction of travel round, which must
    // not affect what counts as inside.
    std::reverse(gate.begin(), gate.end());
    EXPECT_EQ(picture(polygon_on(10, 8, gate), legend), expected) << "counter-clockwise";
}

TEST(PolygonTest, LampConeWithoutSpreadCoversItsColumnsOnEveryRow)
{
    // Both sides are vertical here, so each row must be lit on exactly columns 168 to 191, with
    // both end columns included.
    const std::vector<Point> cone{{168, 0}, {168, 207}, {191, 207}, {191, 0}};
    const Surface solid = polygon_on(256, 208, cone, FillStyle::Solid);
    const Surface hatched = polygon_on(256, 208, cone, FillStyle::DiagonalCross);
    for (int y = 0; y < 208; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool inside = x >= 168 && x <= 191;
            ASSERT_EQ(solid.pixel(x, y), inside ? white : black) << "solid at (" << x << ", " << y << ")";
            // For the hatched cone only the outside and the outline are compared. The pixels
            // within depend on the pattern, which has tests of its own.
            const bool outline = inside && (x == 168 || x == 191 || y == 0 || y == 207);
            if (!inside || outline) {
                ASSERT_EQ(hatched.pixel(x, y), inside ? white : black) << "hatched at (" << x << ", " << y << ")";
            }
        }
    }
}

// One cell of the platform's cross-hatch, the bytes 0x81 0x42 0x24 0x18
// 0x18 0x24 0x42 0x81 as pixels.
constexpr const char* hatch_cell[8] = {
    "#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#",
};

// Takes coordinates of the surface, from 0 up. A negative one would give a negative remainder and
// index outside the cell.
bool hatch_ink(int x, int y)
{
    return hatch_cell[y % 8][x % 8] == '#';
}

TEST(PolygonTest, CrossHatchIsTheEightByEightPatternFromTheOrigin)
{
    // The outline lies just outside the image: two cells of bare pattern,
    // the gaps keeping the grey that was there.
    const Surface s =
        polygon_on(16, 8, {{-1, -1}, {16, -1}, {16, 8}, {-1, 8}}, FillStyle::DiagonalCross, white, red, grey);
    // With corners at -1, 16 and 8 no outline pixel falls on the 16 by 8 surface, so no o may
    // appear. The cells meet between columns 7 and 8, where the ink of both makes the pair in the
    // middle of the first and last rows.
    EXPECT_EQ(picture(s, {{grey, '.'}, {white, '#'}, {red, 'o'}}), rows("#......##......#/"
                                                                        ".#....#..#....#./"
                                                                        "..#..#....#..#../"
                                                                        "...##......##.../"
                                                                        "...##......##.../"
                                                                        "..#..#....#..#../"
                                                                        ".#....#..#....#./"
                                                                        "#......##......#"));
}

TEST(PolygonTest, CrossHatchInksBothDiagonalsFromTheOriginAndLeavesTheGaps)
{
    struct Case {
        const char* name;
        int left, top, right, bottom;
    };
    // The pattern follows the surface, not the shape: shifting the square
    // must not shift the lines.
    const Case cases[] = {
        {"square at 2", 2, 2, 21, 21},
        {"square at 5, 3", 5, 3, 22, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Surface s =
            polygon_on(24, 24, {{c.left, c.top}, {c.left, c.bottom}, {c.right, c.bottom}, {c.right, c.top}},
                       FillStyle::DiagonalCross, white, red, grey);
        // Built for each case, but printed only if a check below fails, so that one wrong pixel is
        // reported with the picture around it.
        SCOPED_TRACE(picture(s, {{grey, '.'}, {white, '#'}, {red, 'o'}}));
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                const bool edge = inside && (x == c.left || x == c.right || y == c.top || y == c.bottom);
                // The outline wins over the pattern, and the pattern's gaps keep the background.
                // In the square at 5, 3, pixel (7, 5) must stay grey because it is column 7, row 5
                // of the cell. Counted from the square's corner it would be column 2, row 2, and
                // inked.
                const Colorref expected = !inside ? grey : edge ? red : hatch_ink(x, y) ? white : grey;
                ASSERT_EQ(s.pixel(x, y), expected) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(PolygonTest, CrossHatchPictureOfATriangle)
{
    const Surface s = polygon_on(12, 10, {{0, 0}, {11, 0}, {0, 9}}, FillStyle::DiagonalCross, white, white, black);
    // Outline and hatch are both white here. Row 1 is the left edge at column 0, hatch at 1, 6 and
    // 9, and the slanted edge at 10.
    EXPECT_EQ(picture(s, {{black, '.'}, {white, '#'}}), rows("############/"
                                                             "##....#..##./"
                                                             "#.#..#..##../"
                                                             "#..##..#..../"
                                                             "#..##.#...../"
                                                             "#.#..#....../"
                                                             "##..#......./"
                                                             "#.##......../"
                                                             "##........../"
                                                             "#..........."));
}

// Drawing clipped to a small image must give exactly the pixels a large image
// gets in the same place: clipping may not move edges or the pattern.
TEST(PolygonTest, ClippingAFarReachingConeChangesNoPixel)
{
    // The shift is also large enough to keep the widest cone whole: with a spread of 255 its lower
    // corners move from -87 and 446 to 217 and 750, inside the large image's 864 columns. The
    // large drawing is therefore not clipped at the sides and can serve as the reference.
    constexpr int offset = 304;  // a multiple of 8 keeps the hatch phase
    for (const FillStyle style : {FillStyle::Solid, FillStyle::DiagonalCross}) {
        for (const int spread : {0, 40, 255}) {
            SCOPED_TRACE("spread " + std::to_string(spread) + " style " + std::to_string(static_cast<int>(style)));
            const std::vector<Point> cone{{168, 0}, {168 - spread, 207}, {191 + spread, 207}, {191, 0}};
            std::vector<Point> shifted = cone;
            for (Point& p : shifted)
                p.x += offset;
            const Surface small = polygon_on(256, 208, cone, style);
            const Surface large = polygon_on(256 + 2 * offset, 208, shifted, style);
            for (int y = 0; y < 208; ++y) {
                for (int x = 0; x < 256; ++x)
                    ASSERT_EQ(small.pixel(x, y), large.pixel(x + offset, y)) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(PolygonTest, SpreadConeWidensToTheExactEdgesAndIsClippedAtTheSides)
{
    const Surface s = polygon_on(256, 208, {{168, 0}, {168 - 255, 207}, {191 + 255, 207}, {191, 0}});
    for (int y = 0; y < 208; ++y) {
        // The true edges at this row; the outline may add the pixel before.
        const double left = 168 - 255.0 * y / 207, right = 191 + 255.0 * y / 207;
        int first = -1, last = -1, count = 0;
        for (int x = 0; x < 256; ++x) {
            if (s.pixel(x, y) == white) {
                if (first < 0)
                    first = x;
                last = x;
                ++count;
            }
        }
        // Equal only if no pixel between first and last is missing. A row with nothing lit fails
        // too, as it has a count of 0 against -1 + 1 + 1 = 1.
        ASSERT_EQ(count, last - first + 1) << "row " << y << " is not one run";
        // On row 10 the true edges are at about 155.7 and 203.3, so first may be 155 or 156 and
        // last 203 or 204. The max and min take over once an edge has left the image: the right
        // one does so from row 52 and the left one from row 137.
        EXPECT_GE(first, std::max(0, static_cast<int>(std::ceil(left)) - 1)) << "row " << y;
        EXPECT_LE(first, std::max(0, static_cast<int>(std::ceil(left)))) << "row " << y;
        EXPECT_LE(last, std::min(255, static_cast<int>(std::floor(right)) + 1)) << "row " << y;
        EXPECT_GE(last, std::min(255, static_cast<int>(std::floor(right)))) << "row " << y;
    }
    // On the bottom row the edges are at -87 and 446, far outside, so the run must reach both side
    // columns.
    EXPECT_EQ(s.pixel(0, 207), white);
    EXPECT_EQ(s.pixel(255, 207), white);
}

TEST(PolygonTest, ExtremeAndDegeneratePointsDrawWhatLiesInsideOnly)
{
    struct Case {
        const char* name;
        std::vector<Point> points;
        const char* expected;
    };
    // One point has no edge and draws nothing, while three equal points have edges of zero length
    // and leave a single dot. Between the two ends of int the distance is 2^32 - 1, which an int
    // cannot hold. Both long sides of the sliver round to the diagonal inside the image.
    const Case cases[] = {
        {"no points", {}, "..../..../..../...."},
        {"one point", {{1, 1}}, "..../..../..../...."},
        {"two points make a line", {{0, 0}, {3, 3}}, "#.../.#../..#./...#"},
        {"all points the same", {{2, 1}, {2, 1}, {2, 1}}, "..../..#./..../...."},
        {"entirely left of the image", {{-900, 0}, {-500, 0}, {-700, 3}}, "..../..../..../...."},
        {"around the image at the ends of int",
         {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
         "####/####/####/####"},
        {"a sliver from far away through one corner",
         {{INT_MIN, INT_MIN}, {3, 3}, {INT_MIN, INT_MIN + 1}},
         "#.../.#../..#./...#"},
    };
    for (const Case& c : cases) {
        const Surface s = polygon_on(4, 4, c.points);
        EXPECT_EQ(picture(s, {{black, '.'}, {white, '#'}}), rows(c.expected)) << c.name;
    }
}

// Every operation written as plainly as it is described, pixel by pixel
// over the whole image, with no clipping arithmetic and no scanlines to get
// wrong: the surface must leave exactly what this leaves.
struct PlainSurface {
    // Wide enough for the products below at any int coordinates: in line, 2 * t * rise can reach
    // about 2^64, more than a signed 64-bit integer holds.
    __extension__ using i128 = __int128;

    int width = 0, height = 0;
    Colorref back = black;
    std::vector<Colorref> px;
    Colorref fore_color = white, fill_color = black;
    FillStyle fill_style = FillStyle::Solid;

    PlainSurface() = default;
    // px is sized from the members already clamped to zero, not from w and h. Members are
    // initialised in the order of their declaration, so width and height must stay declared before
    // px.
    PlainSurface(int w, int h, Colorref b)
        : width(std::max(w, 0)), height(std::max(h, 0)), back(b), px(std::size_t(width) * std::size_t(height), b)
    {
    }

    // Has no bounds check. Callers either ask inside first or loop over the image's own rows and
    // columns.
    Colorref& at(int x, int y) { return px[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool inside(i128 x, i128 y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    void clear() { std::fill(px.begin(), px.end(), back); }
    void set_back_color(Colorref c)
    {
        back = c;
        clear();
    }
    void set_pixel(int x, int y, Colorref c)
    {
        if (inside(x, y))
            at(x, y) = c;
    }
    // Pixels with x <= X < x + w and y <= Y < y + h.
    void fill_rect(int x, int y, int w, int h, Colorref c)
    {
        // The sums are taken in 128 bits, so x + w cannot overflow. With a zero or negative w no X
        // is both at least x and below x + w, and nothing is filled.
        for (int Y = 0; Y < height; ++Y)
            for (int X = 0; X < width; ++X)
                if (X >= x && i128{X} < i128{x} + w && Y >= y && i128{Y} < i128{y} + h)
                    at(X, Y) = c;
    }
    void fill_box(int x1, int y1, int x2, int y2, Colorref c)
    {
        for (int Y = 0; Y < height; ++Y)
            for (int X = 0; X < width; ++X)
                if (X >= std::min(x1, x2) && X <= std::max(x1, x2) && Y >= std::min(y1, y2) && Y <= std::max(y1, y2))
                    at(X, Y) = c;
    }

    static i128 floor_div(i128 n, i128 d)  // d > 0
    {
        // Division in C++ cuts towards zero, but rounding half up needs the floor below zero too:
        // for n = -7 and d = 2, plain division gives -3, while this gives -((7 + 1) / 2) = -4.
        return n >= 0 ? n / d : -((-n + d - 1) / d);
    }
    // Both ends included; along the longer axis each step rounds the other
    // coordinate half up, from the lower end.
    void line(Point a, Point b, Colorref c)
    {
        const i128 dx = i128{b.x} - a.x, dy = i128{b.y} - a.y;
        // An edge of no length is a dot. It has to leave here, since its span of 0 would become
        // the divisor further down.
        if (dx == 0 && dy == 0) {
            if (inside(a.x, a.y))
                at(a.x, a.y) = c;
            return;
        }
        // On an exact diagonal both distances are equal and x is taken as the longer axis.
        const bool along_x = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
        // Makes a the lower end on the chosen axis, so that span is positive, as floor_div
        // requires, and t runs from 0 to span whichever way the edge was given.
        if (along_x ? a.x > b.x : a.y > b.y)
            std::swap(a, b);
        for (int Y = 0; Y < height; ++Y)
            for (int X = 0; X < width; ++X) {
                const i128 t = along_x ? i128{X} - a.x : i128{Y} - a.y;
                const i128 span = along_x ? i128{b.x} - a.x : i128{b.y} - a.y;
                if (t < 0 || t > span)
                    continue;
                const i128 rise = along_x ? i128{b.y} - a.y : i128{b.x} - a.x;
                // From (0, 0) to (4, 2) at X = 1: t = 1, rise = 2, span = 4, so (4 + 4) / 8 = 1
                // and the exact height 0.5 rounds up to 1. Towards (4, -2) it is (-4 + 4) / 8 = 0,
                // so -0.5 rounds up to 0.
                const i128 other = (along_x ? a.y : a.x) + floor_div(2 * t * rise + span, 2 * span);
                if (other == (along_x ? Y : X))
                    at(X, Y) = c;
            }
    }
    // A pixel is filled when, on its row, an odd number of edges cross left
    // of its centre or one crosses right through it. An edge spans the rows
    // from its upper end to just above its lower one.
    void polygon(const std::vector<Point>& points)
    {
        if (points.size() < 2 || width == 0 || height == 0)
            return;
        const std::size_t n = points.size();
        for (int Y = 0; Y < height; ++Y)
            for (int X = 0; X < width; ++X) {
                int left = 0, through = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    Point u = points[i], l = points[(i + 1) % n];
                    // A level edge crosses no row; its pixels come from the outline alone.
                    if (u.y == l.y)
                        continue;
                    if (u.y > l.y)
                        std::swap(u, l);
                    // Leaving out the lower end makes a corner count once where one edge ends and
                    // the next goes on downwards. With edges over rows 0 to 4 and 4 to 8, row 4
                    // belongs only to the second. Counted twice, it would make the parity even and
                    // open a hole in the row.
                    if (Y < u.y || Y >= l.y)
                        continue;
                    // The crossing's x times (l.y - u.y), against X's.
                    const i128 rows = i128{l.y} - u.y;
                    // Both sides are multiplied by the edge's height instead of dividing, so the
                    // comparison is exact. For the edge (0, 0) to (3, 2) on row 1 the crossing is
                    // 3 against X * 2: column 1 gives 2 and column 2 gives 4, so the edge passes
                    // between them, left of column 2.
                    const i128 crossing = i128{u.x} * rows + (i128{Y} - u.y) * (i128{l.x} - u.x);
                    const i128 centre = i128{X} * rows;
                    left += crossing < centre;
                    through += crossing == centre;
                }
                // The two diagonals of an eight by eight cell counted from the surface's origin:
                // the same pixels as hatch_cell, worked out separately.
                const bool ink = fill_style == FillStyle::Solid || X % 8 == Y % 8 || X % 8 + Y % 8 == 7;
                if ((left % 2 == 1 || through > 0) && ink)
                    at(X, Y) = fill_color;
            }
        // Drawn after the fill so that the outline lies on top of it. It also supplies the shape's
        // lowest row, which the fill leaves out. The index wraps round to join the last point to
        // the first.
        for (std::size_t i = 0; i < n; ++i)
            line(points[i], points[(i + 1) % n], fore_color);
    }
};

void plain_bit_blt(PlainSurface& dst, int x, int y, int w, int h, const PlainSurface& src_in, int sx, int sy, Rop rop)
{
    const PlainSurface src = src_in;  // read whole before any pixel is written
    for (int Y = 0; Y < dst.height; ++Y)
        for (int X = 0; X < dst.width; ++X) {
            // i and j are the offsets within the block. They are 64-bit because X - x leaves the
            // range of int when x is near INT_MIN. A negative w or h rejects every offset in the
            // next line.
            const std::int64_t i = std::int64_t{X} - x, j = std::int64_t{Y} - y;
            if (i < 0 || i >= w || j < 0 || j >= h)
                continue;
            const std::int64_t from_x = sx + i, from_y = sy + j;
            if (from_x < 0 || from_y < 0 || from_x >= src.width || from_y >= src.height)
                continue;
            const Colorref s = src.px[std::size_t(from_y) * std::size_t(src.width) + std::size_t(from_x)];
            Colorref& d = dst.at(X, Y);
            // Whatever is neither copy nor and is treated as invert, so another raster operation
            // would need a branch of its own here.
            d = rop == Rop::SrcCopy ? s : rop == Rop::SrcAnd ? (d & s) : (d ^ s);
        }
}

void expect_same(const Surface& s, const PlainSurface& p, const std::string& when)
{
    // The sizes come first because the pixel loop runs to the model's count and would read past
    // the end of a smaller surface. An empty model never enters that loop, so the remainder by its
    // width cannot divide by zero.
    ASSERT_EQ(s.width(), p.width) << when;
    ASSERT_EQ(s.height(), p.height) << when;
    ASSERT_EQ(s.back_color(), p.back) << when;
    ASSERT_EQ(s.fore_color, p.fore_color) << when;
    ASSERT_EQ(s.fill_color, p.fill_color) << when;
    ASSERT_EQ(s.fill_style, p.fill_style) << when;
    const auto got = s.pixels();
    for (std::size_t k = 0; k < p.px.size(); ++k)
        ASSERT_EQ(got[k], p.px[k]) << when << ": pixel (" << k % std::size_t(p.width) << ", "
                                   << k / std::size_t(p.width) << ")";
}

TEST(SurfaceDifferentialTest, RandomDrawingLeavesWhatThePlainDescriptionLeaves)
{
    constexpr std::size_t count = 4;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Takes remainders of the raw generator output, which the C++ standard fixes for mt19937.
        // The results of the library's distributions may differ between implementations, and a
        // seed would then not repeat the same script everywhere.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto colour = [&] { return static_cast<Colorref>(rng() & 0xFFFFFF); };
        // A coordinate mostly near the image, sometimes anywhere at all.
        auto coordinate = [&] {
            // One in eight is any int, one in eight is an end of the int range, and the rest are
            // -8 to 31, which reaches past both sides of an image 24 or 30 wide.
            switch (pick(8)) {
            case 0:
                return static_cast<int>(rng());
            case 1:
                return pick(2) ? INT_MAX : INT_MIN;
            default:
                return pick(40) - 8;
            }
        };
        // Mostly -2 to 27, so empty and negative sizes come up regularly, with a wild value one
        // time in ten.
        auto length = [&] { return pick(10) == 0 ? coordinate() : pick(30) - 2; };

        // Three of a display's shape and one of a sprite sheet's.
        std::vector<Surface> surfaces;
        std::vector<PlainSurface> plain;
        for (std::size_t i = 0; i < count; ++i) {
            const int w = i == 3 ? 30 : 24, h = i == 3 ? 10 : 20;
            surfaces.emplace_back(w, h, rgb(0, 0, 64));
            plain.emplace_back(w, h, rgb(0, 0, 64));
        }
        // Among them are a shape partly outside the image, a bare line, a single point that draws
        // nothing, and a last one whose edges cross each other, where the odd and even counting
        // decides what is filled.
        const std::vector<std::vector<Point>> shapes = {
            {{10, 0}, {2, 19}, {16, 19}, {13, 0}},
            {{0, 0}, {23, 19}, {0, 19}},
            {{-5, 3}, {30, 8}, {12, 40}},
            {{4, 4}, {8, 4}, {8, 8}, {4, 8}},
            {{12, -3}, {1, 10}, {22, 15}},
            {{0, 10}, {23, 10}},
            {{3, 3}},
            {{2, 2}, {20, 2}, {2, 15}, {20, 15}},
        };
        const Rop rops[] = {Rop::SrcCopy, Rop::SrcAnd, Rop::SrcInvert};

        for (int step = 0; step < 1500; ++step) {
            // i and j are picked independently and may be equal, so a block transfer or an
            // assignment from another surface sometimes works on one and the same.
            const auto i = static_cast<std::size_t>(pick(count));
            const auto j = static_cast<std::size_t>(pick(count));
            Surface& s = surfaces[i];
            PlainSurface& p = plain[i];
            const int what = pick(14);
            const std::string name = "step " + std::to_string(step) + ", operation " + std::to_string(what) + " on " +
                                     std::to_string(i) + " from " + std::to_string(j);
            switch (what) {
            case 0:
                s.clear();
                p.clear();
                break;
            case 1: {
                const Colorref c = colour();
                s.set_back_color(c);
                p.set_back_color(c);
                break;
            }
            case 2: {
                // The arguments are drawn once into locals and passed to both sides. Calling the
                // generator inside the two calls would give surface and model different
                // rectangles.
                const int x = coordinate(), y = coordinate(), w = length(), h = length();
                const Colorref c = colour();
                s.fill_rect(x, y, w, h, c);
                p.fill_rect(x, y, w, h, c);
                break;
            }
            case 3: {
                const int x1 = coordinate(), y1 = coordinate(), x2 = coordinate(), y2 = coordinate();
                const Colorref c = colour();
                s.fill_box(x1, y1, x2, y2, c);
                p.fill_box(x1, y1, x2, y2, c);
                break;
            }
            case 4:
            case 5: {
                // A lamp's cone or one of a few shapes, or points anywhere.
                std::vector<Point> points;
                if (what == 4) {
                    points = shapes[static_cast<std::size_t>(pick(static_cast<int>(shapes.size())))];
                } else {
                    // Counts down to 0 inclusive, giving one to six points.
                    for (int k = pick(6); k >= 0; --k)
                        points.push_back({coordinate(), coordinate()});
                }
                // The chained assignment draws each value once and gives it to both sides, so the
                // random choices stay in step.
                s.fill_color = p.fill_color = pick(2) ? white : colour();
                s.fore_color = p.fore_color = pick(2) ? white : colour();
                s.fill_style = p.fill_style = pick(2) ? FillStyle::Solid : FillStyle::DiagonalCross;
                s.polygon(points);
                p.polygon(points);
                break;
            }
            case 6:
            case 7: {
                // Another surface, or the same one a pixel or two off,
                // overlapping itself.
                const bool onto_itself = what == 7;
                const int x = onto_itself ? pick(30) - 4 : coordinate(), y = onto_itself ? pick(30) - 4 : coordinate();
                const int w = length(), h = length();
                const int sx = onto_itself ? x + pick(5) - 2 : coordinate();
                const int sy = onto_itself ? y + pick(5) - 2 : coordinate();
                const std::size_t from = onto_itself ? i : j;
                const Rop rop = rops[pick(3)];
                bit_blt(s, x, y, w, h, surfaces[from], sx, sy, rop);
                plain_bit_blt(p, x, y, w, h, plain[from], sx, sy, rop);
                break;
            }
            case 8: {
                const int x = coordinate(), y = coordinate();
                const Colorref c = colour();
                s.set_pixel(x, y, c);
                p.set_pixel(x, y, c);
                break;
            }
            case 9:
                // Assigned a copy of another, or of itself.
                s = surfaces[j];
                p = plain[j];
                break;
            case 10: {
                // A copy made, then the original drawn on.
                const Surface copy(surfaces[j]);
                const PlainSurface plain_copy = plain[j];
                // If the copy shared its pixels with the original, this red corner would turn up
                // in s after the assignment below.
                surfaces[j].fill_rect(0, 0, 3, 3, red);
                plain[j].fill_rect(0, 0, 3, 3, red);
                s = copy;
                p = plain_copy;
                break;
            }
            case 11: {
                // Moved through a surface of its own; the one moved from
                // gets a new picture.
                if (i == j)
                    break;
                Surface moved(std::move(surfaces[j]));
                s = std::move(moved);
                // The model is simply copied, as only the surface's own move is under test: s must
                // end up with the picture that surfaces[j] had.
                p = plain[j];
                // Either can be 0, so empty surfaces enter the script here and later steps draw on
                // them and copy from them.
                const int w = pick(30), h = pick(25);
                surfaces[j] = Surface(w, h, grey);
                plain[j] = PlainSurface(w, h, grey);
                break;
            }
            case 12: {
                // Drawn on a copy: the original stays as it was.
                Surface copy = s;
                // The model has no matching call, so red reaching s through shared pixels would
                // fail the comparison after this step.
                copy.fill_rect(0, 0, 1000, 1000, red);
                copy.polygon(shapes[0]);
                break;
            }
            default:
                break;
            }
            // Compares all four, not only the one drawn on, so a step that disturbs another
            // surface is caught at that step.
            for (std::size_t k = 0; k < count; ++k)
                expect_same(surfaces[k], plain[k], name + ", surface " + std::to_string(k));
            // A failed ASSERT leaves only expect_same, not this test. Without this check the
            // script would run on and report the same difference at step after step.
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

}  // namespace
}  // namespace toeizan
