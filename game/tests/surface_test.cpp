/*
 * Turns small surfaces into text pictures and compares them with drawn ones, first for plain
 * fills, then for bit_blt with its raster operations, clipping and overlap, then for polygons with
 * solid and hatched fills. Larger shapes are checked pixel by pixel against a formula or against
 * the same shape on a larger surface. The last fixture applies the same drawing to two sets of
 * surfaces, one free to hold drawing back and one made to draw at once, and requires equal pixels
 * whenever it looks. It also checks that changed_since reports a box around whatever changed.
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

constexpr Colorref grey = rgb(0x99, 0x99, 0x99);
constexpr Colorref red = rgb(255, 0, 0);

// Renders a region as text, one character a pixel, a row a line; colours
// missing from the legend show as '?'.
std::string picture(const Surface& s, int x0, int y0, int w, int h, const std::map<Colorref, char>& legend)
{
    // Opens with a newline so that a failing comparison prints the picture from the left margin;
    // rows() opens the same way, and the two must stay in step.
    std::string out = "\n";
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            // Uses find, as operator[] would add the missing colour to the map and cannot be
            // called on a const one.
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
    // Gives the exact layout of picture(): a leading newline, then one newline after each row, the
    // last included.
    std::string out = "\n";
    for (char c : slashed)
        out += c == '/' ? '\n' : c;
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

    // Two writes to set the stage: a white pixel that the new background must wipe out, and one
    // outside the 3 x 2 image.
    s.set_pixel(1, 1, white);
    s.set_pixel(5, 5, white);  // outside: ignored
    s.set_back_color(red);
    EXPECT_EQ(s.back_color(), red);
    EXPECT_EQ(picture(s, {{red, 'r'}}), rows("rrr/rrr"));

    // After the fill, clear must bring back red, the background set last, and not the navy given
    // to the constructor.
    s.fill_rect(0, 0, 3, 2, white);
    s.clear();
    EXPECT_EQ(picture(s, {{red, 'r'}}), rows("rrr/rrr"));

    // A negative width counts as an empty image; the sizes are not multiplied into a negative or
    // huge count.
    EXPECT_EQ(Surface(-4, 3).pixels().size(), 0u);
}

// One pixel value before, one source value and the result. With dst digit C (1100) and src digit A
// (1010), AND gives 1000 = 8 and XOR gives 0110 = 6, which is why the table expects 888888 and
// 666666.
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
        // A width of 37 is a multiple of neither 4 nor 8, so a loop that takes pixels in such
        // groups has leftovers to deal with as well.
        const Surface src = filled(37, 3, c.src);
        bit_blt(dst, 0, 0, 37, 3, src, 0, 0, c.rop);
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
    // Black in the mask cuts the hole and black in the image means no change, so the sprite's
    // opaque pixel is black in the mask and coloured in the image, and its transparent pixels are
    // white and black.
    mask.set_pixel(1, 0, black);
    image.set_pixel(1, 0, red);
    Surface dst(3, 1, grey);
    // The mask has to go first. In the middle pixel grey AND black is black, and black XOR red is
    // red; the other way round, the final AND would wipe the sprite out.
    bit_blt(dst, 0, 0, 3, 1, mask, 0, 0, Rop::SrcAnd);
    bit_blt(dst, 0, 0, 3, 1, image, 0, 0, Rop::SrcInvert);
    EXPECT_EQ(picture(dst, {{grey, '.'}, {red, 'R'}}), rows(".R."));
}

struct ClipCase {
    const char* name;
    // Destination corner, size and source corner, as passed to bit_blt. Destination pixel (px, py)
    // takes source pixel (px - x + sx, py - y + sy), and is left alone if either lies outside its
    // image.
    int x, y, w, h, sx, sy;
    const char* expected;  // the 4 x 4 destination afterwards
};

// Letters a to p are the source's pixels in reading order and '.' is untouched destination. In
// "both clipped, on different sides", destination (0, 2) takes source (0 + 1 + 2, 2 - 1 - 1) = (3,
// 0), the letter d; the row above would need source row -1 and stays grey. In the INT_MAX and
// INT_MIN cases a plain int sum of position and size can overflow, so the clipping must not rely
// on one.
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
        // Numbers the source pixels 1 to 16, so each has its own colour and none equals the grey
        // of the destination.
        src.set_pixel(i % 4, i / 4, Colorref(i + 1));
        legend[Colorref(i + 1)] = static_cast<char>('a' + i);
    }
    for (const ClipCase& c : clip_cases) {
        // A fresh destination for each case, so that no letters are left from the one before.
        Surface dst(4, 4, grey);
        bit_blt(dst, c.x, c.y, c.w, c.h, src, c.sx, c.sy, Rop::SrcCopy);
        EXPECT_EQ(picture(dst, legend), rows(c.expected)) << c.name;
    }
}

// Pixel i starts as 1 << i, so the bits of a result tell which original pixels went into it.
// Copying one to the right must give 1, 1, 2, 4, 8, 16; a left-to-right loop that read its own
// output would smear the first pixel into 1, 1, 1, 1, 1, 1.
TEST(BitBltTest, OverlappingBlockOfOneSurfaceReadsTheSourceBeforeWriting)
{
    struct Case {
        const char* name;
        int x, sx;
        Rop rop;
        // For "invert with the left neighbour", pixel 2 must be 4 XOR 2 = 6. Had pixel 1 already
        // been overwritten with 3, it would come out as 7.
        std::vector<Colorref> expected;
    };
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
        // A shifted block is 5 wide, which keeps source and destination inside the 6 pixels; the
        // block laid onto itself takes the full 6. The pixel outside a shifted block keeps its
        // value, such as the 32 at the end of the AND case.
        bit_blt(s, c.x, 0, 5 + (c.x == c.sx ? 1 : 0), 1, s, c.sx, 0, c.rop);
        const std::vector<Colorref> got(s.pixels().begin(), s.pixels().end());
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Width and height count pixels from (x, y). From (-2, -1) a size of 3 x 2 covers columns -2 to 0
// and rows -1 to 0, so only pixel (0, 0) is seen. A negative size draws nothing; it is not
// mirrored to the other side of the corner.
TEST(SurfaceTest, FillRectIsClippedToTheImage)
{
    struct Case {
        const char* name;
        int x, y, w, h;
        const char* expected;
    };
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

// Unlike fill_rect, this takes two corners and paints both: (1, 1) to (2, 2) is 2 x 2 pixels, and
// equal corners give one pixel. At the ends of int, adding 1 to turn the last column into an end
// would overflow, which the "far off" case covers.
TEST(SurfaceTest, FillBoxIncludesBothCornersInEitherOrder)
{
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        const char* expected;
    };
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

// Draws one polygon on a fresh surface. The fill colour, outline colour and style are fields of
// the surface, so they are set before polygon is called. By default the fill and the outline are
// both white, and only tests passing different colours can tell them apart.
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

// Three colours separate the outline from the fill and the background. The slanted edge is x + y =
// 8, so in row 2 the outline is at x = 1 and x = 6 with fill from 2 to 5. Column 1 is the closing
// edge from the last point back to the first.
TEST(PolygonTest, FillsTheInsideAndOutlinesEveryEdge)
{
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

// The inner edges at x = 2 and x = 6 and the one at y = 2 belong to the shape, so the gap is
// columns 3 to 5 from row 3 down. The bottom row, y = 6, is painted too.
TEST(PolygonTest, CoversAConcaveShapeWithItsBoundaryWhicheverWayItIsWound)
{
    // A gate: two legs joined at the top, the gap between them open below.
    std::vector<Point> gate{{0, 0}, {8, 0}, {8, 6}, {6, 6}, {6, 2}, {2, 2}, {2, 6}, {0, 6}};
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
    // Reversing the points keeps the shape but turns the direction of each edge, so a fill that
    // depended on the sign of the winding would differ here.
    std::reverse(gate.begin(), gate.end());
    EXPECT_EQ(picture(polygon_on(10, 8, gate), legend), expected) << "counter-clockwise";
}

// With vertical sides, both end columns count: 168 to 191 is 24 columns, from row 0 through row
// 207.
TEST(PolygonTest, LampConeWithoutSpreadCoversItsColumnsOnEveryRow)
{
    const std::vector<Point> cone{{168, 0}, {168, 207}, {191, 207}, {191, 0}};
    const Surface solid = polygon_on(256, 208, cone, FillStyle::Solid);
    const Surface hatched = polygon_on(256, 208, cone, FillStyle::DiagonalCross);
    for (int y = 0; y < 208; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool inside = x >= 168 && x <= 191;
            ASSERT_EQ(solid.pixel(x, y), inside ? white : black) << "solid at (" << x << ", " << y << ")";
            const bool outline = inside && (x == 168 || x == 191 || y == 0 || y == 207);
            // Of the hatched cone only the outside and the outline are compared here; the pattern
            // within has tests of its own below.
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

bool hatch_ink(int x, int y)
{
    // Needs x and y of 0 or more, since % of a negative number would index before the table.
    return hatch_cell[y % 8][x % 8] == '#';
}

TEST(PolygonTest, CrossHatchIsTheEightByEightPatternFromTheOrigin)
{
    // The outline lies just outside the image: two cells of bare pattern,
    // the gaps keeping the grey that was there.
    const Surface s =
        polygon_on(16, 8, {{-1, -1}, {16, -1}, {16, 8}, {-1, 8}}, FillStyle::DiagonalCross, white, red, grey);
    // Two copies of hatch_cell side by side, written out by hand. A red 'o' would mean that the
    // outline had been drawn inside the image.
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
    // The two squares start at different offsets within the 8 x 8 cell. In the second, pixel (8,
    // 8) is cell (0, 0) of the surface and inked; counted from the square's corner at (5, 3) it
    // would be cell (3, 5), a gap.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Surface s =
            polygon_on(24, 24, {{c.left, c.top}, {c.left, c.bottom}, {c.right, c.bottom}, {c.right, c.top}},
                       FillStyle::DiagonalCross, white, red, grey);
        // Prints the whole picture along with a failure, as the coordinates of a single wrong
        // pixel say little about a pattern.
        SCOPED_TRACE(picture(s, {{grey, '.'}, {white, '#'}, {red, 'o'}}));
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                const bool edge = inside && (x == c.left || x == c.right || y == c.top || y == c.bottom);
                // The order of the choices is the order of precedence: nothing outside, then the
                // outline over the pattern, then ink, and gaps that keep the background's grey.
                const Colorref expected = !inside ? grey : edge ? red : hatch_ink(x, y) ? white : grey;
                ASSERT_EQ(s.pixel(x, y), expected) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

// The outline has the colour of the hatch, so the picture is the union of both. In row 3 the
// pattern inks x = 3 and 4, the left edge x = 0, and the slanted edge 11 * (1 - 3 / 9) = 7.3,
// drawn at x = 7.
TEST(PolygonTest, CrossHatchPictureOfATriangle)
{
    const Surface s = polygon_on(12, 10, {{0, 0}, {11, 0}, {0, 9}}, FillStyle::DiagonalCross, white, white, black);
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
    // It also has to be large enough for the whole shape. The widest cone runs from x = -87 to
    // 446, which becomes 217 to 750 within the large image's 864 columns, so nothing is clipped
    // there at the sides.
    constexpr int offset = 304;  // a multiple of 8 keeps the hatch phase
    for (const FillStyle style : {FillStyle::Solid, FillStyle::DiagonalCross}) {
        // Spreads 0 and 40 stay inside the small image; 255 runs past both of its sides.
        for (const int spread : {0, 40, 255}) {
            SCOPED_TRACE("spread " + std::to_string(spread) + " style " + std::to_string(static_cast<int>(style)));
            const std::vector<Point> cone{{168, 0}, {168 - spread, 207}, {191 + spread, 207}, {191, 0}};
            std::vector<Point> shifted = cone;
            for (Point& p : shifted)
                p.x += offset;
            // The same cone twice: the small surface has to clip it, and the large one holds it
            // whole and serves as the reference.
            const Surface small = polygon_on(256, 208, cone, style);
            const Surface large = polygon_on(256 + 2 * offset, 208, shifted, style);
            for (int y = 0; y < 208; ++y) {
                for (int x = 0; x < 256; ++x)
                    ASSERT_EQ(small.pixel(x, y), large.pixel(x + offset, y)) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

// Finds the first and last white pixel of each row and compares them with the edges worked out in
// floating point. In row 100 the left edge is 168 - 123.2 = 44.8, so the first white pixel may be
// 44 or 45.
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
        // As many white pixels as the span is long means no holes. An empty row fails as well,
        // because first and last stay -1 and 0 is not 1.
        ASSERT_EQ(count, last - first + 1) << "row " << y << " is not one run";
        // The limits are cut off at the image's sides, since the true edges leave it: the right
        // one passes column 255 from row 52 on, the left one goes below 0 from row 137 on.
        EXPECT_GE(first, std::max(0, static_cast<int>(std::ceil(left)) - 1)) << "row " << y;
        EXPECT_LE(first, std::max(0, static_cast<int>(std::ceil(left)))) << "row " << y;
        EXPECT_LE(last, std::min(255, static_cast<int>(std::floor(right)) + 1)) << "row " << y;
        EXPECT_GE(last, std::min(255, static_cast<int>(std::floor(right)))) << "row " << y;
    }
    // By the last row the cone must reach both bottom corners.
    EXPECT_EQ(s.pixel(0, 207), white);
    EXPECT_EQ(s.pixel(255, 207), white);
}

// The number of points matters even when they coincide: a single point draws nothing, while three
// equal points draw one pixel. Two points draw the line between them with both ends. For the
// points at the ends of int, the distance from INT_MIN to INT_MAX does not fit an int, so edges
// need wider arithmetic.
TEST(PolygonTest, ExtremeAndDegeneratePointsDrawWhatLiesInsideOnly)
{
    struct Case {
        const char* name;
        std::vector<Point> points;
        // For the sliver, the edge from (INT_MIN, INT_MIN) to (3, 3) has a slope of exactly 1, so
        // it must cross the image along its diagonal without drifting, however far away it starts.
        const char* expected;
    };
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

// Held-back drawing must leave exactly what drawing at once leaves. A surface
// handed out writable draws everything at once, so it is the reference.
class HeldBackDrawingTest : public ::testing::Test {
protected:
    // Member names w and h shadow nothing in the tests but are used throughout them; the shapes
    // further down are chosen for this 24 x 20 size, some of them reaching beyond it.
    static constexpr int w = 24, h = 20, surfaces = 4;

    HeldBackDrawingTest()
    {
        // With the room reserved, emplace_back does not relocate surfaces built earlier, so each
        // eager surface stays the object whose writable pixels were taken.
        lazy.reserve(surfaces);
        eager.reserve(surfaces);
        for (int i = 0; i < surfaces; ++i) {
            lazy.emplace_back(w, h, black);
            eager.emplace_back(w, h, black);
            (void)eager.back().pixels();
        }
        // A sprite sheet of another size, read only.
        sheet = Surface(30, 10, black);
        // Each pixel gets its own colour, as x * 8 goes up to 232 and y * 20 up to 180 and both
        // fit a byte. A copy from the wrong place in the sheet therefore shows.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 30; ++x)
                sheet.set_pixel(x, y, rgb(static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 20), 0x5A));
    }

    template <class Op>
    void both(Op op)
    {
        // The operation runs twice, so random choices have to be made before the call; drawn
        // inside op, they would differ between the two sets.
        op(lazy);
        op(eager);
    }

    void expect_same(const std::string& when)
    {
        for (int i = 0; i < surfaces; ++i) {
            // as_const picks the read-only pixels(). The writable one would make the lazy surface
            // draw at once from then on, and the comparison would test nothing.
            const auto a = std::as_const(lazy[static_cast<std::size_t>(i)]).pixels();
            const auto b = std::as_const(eager[static_cast<std::size_t>(i)]).pixels();
            ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "surface " << i << " after " << when;
        }
    }

    // Surfaces with the same index must show the same pixels whenever they are read.
    std::vector<Surface> lazy, eager;
    // Shared by both sets as a source, and not drawn on after the constructor.
    Surface sheet;
    // What changed_since last reported, and the pixels then.
    std::vector<Surface::ChangeMark> marks = std::vector<Surface::ChangeMark>(surfaces);
    // Empty for a surface until its changes are first asked for, which is how that first look is
    // told apart from later ones.
    std::vector<std::vector<Colorref>> shown = std::vector<std::vector<Colorref>>(surfaces);
};

TEST_F(HeldBackDrawingTest, ACopyHeldBackShowsItsSourceAsItWasWhenCopied)
{
    auto& d = lazy[0];
    auto& s = lazy[1];
    s.fill_rect(0, 0, w, h, red);
    bit_blt(d, 0, 0, w, h, s, 0, 0, Rop::SrcCopy);
    s.fill_rect(0, 0, w, h, grey);
    // The source has turned grey since the copy, so reading red here proves that the copy kept the
    // earlier pixels.
    EXPECT_EQ(d.pixel(3, 3), red);

    // Combined with an AND, then the AND's source changes.
    bit_blt(d, 0, 0, w - 1, h, s, 0, 0, Rop::SrcCopy);
    // The copy took grey at (5, 5) before this write. The AND then gives grey AND white = grey; a
    // copy that looked at its source too late would give white AND white = white.
    s.set_pixel(5, 5, white);
    bit_blt(d, 0, 0, w - 1, h, s, 0, 0, Rop::SrcAnd);
    EXPECT_EQ(d.pixel(5, 5), grey);
    EXPECT_EQ(d.pixel(6, 5), grey);
    // The later blocks are w - 1 wide, so the last column still shows the first, full-width copy.
    EXPECT_EQ(d.pixel(w - 1, 0), red);

    // The source goes away while a copy from it is held.
    {
        // Lives only to the end of this block, so the copy must not need its source any more when
        // it is read afterwards.
        Surface gone(w, h, white);
        bit_blt(d, 0, 0, w, h, gone, 0, 0, Rop::SrcCopy);
    }
    EXPECT_EQ(d.pixel(0, 0), white);

    // A copy of the destination, and the destination moved, see it done.
    bit_blt(d, 0, 0, w, h, s, 0, 0, Rop::SrcCopy);
    // Copying a surface that has a block held back has to bring that block along: s is grey at (1,
    // 1), while d showed white before the blit.
    const Surface copy = d;
    EXPECT_EQ(copy.pixel(1, 1), grey);
    bit_blt(d, 0, 0, w, h, lazy[2], 0, 0, Rop::SrcCopy);
    // The black copy from lazy[2] is still unread when d is moved, and must appear in the surface
    // that takes over.
    Surface moved = std::move(d);
    EXPECT_EQ(moved.pixel(1, 1), black);
}

// A recipe is a clear followed by a list of polygons. The frames return to the same few recipes
// again and again, which would expose pixels kept from an earlier drawing and used for the wrong
// one.
TEST_F(HeldBackDrawingTest, RecipesRedrawnFromAClearGiveTheSamePixels)
{
    const std::vector<std::vector<Point>> cones = {
        {{10, 0}, {2, 19}, {16, 19}, {13, 0}},
        {{3, 0}, {-9, 19}, {12, 19}, {6, 0}},
        {{20, 0}, {8, 19}, {30, 19}, {22, 0}},
    };
    // Lamps going dark, hatched and steady in turn: first among few recipes,
    // then among more than are kept.
    for (int frame = 0; frame < 400; ++frame) {
        // The state is read as base-3 digits, one per lamp. Since 5 shares no factor with 9, nor 7
        // with 27, the first half runs through 9 states with the third lamp dark, the second half
        // through all 27.
        const int state = frame < 200 ? frame * 5 % 9 : frame * 7 % 27;
        both([&](std::vector<Surface>& v) {
            Surface& l = v[0];
            l.fill_color = white;
            l.clear();
            for (int i = 0; i < 3; ++i) {
                // Digit i of the state: 0 is dark, 1 solid, 2 hatched. State 14 gives 14 % 3 = 2,
                // 4 % 3 = 1 and 1 % 3 = 1, so the first lamp is hatched and the other two are
                // solid.
                const int mode = state / (i == 0 ? 1 : i == 1 ? 3 : 9) % 3;
                if (mode == 0)
                    continue;
                l.fill_style = mode == 1 ? FillStyle::Solid : FillStyle::DiagonalCross;
                l.polygon(cones[static_cast<std::size_t>(i)]);
            }
            // Composes v[1] from the lamp layer, then ANDs it with v[2], leaving the last column
            // untouched as the game's own frames do.
            bit_blt(v[1], 0, 0, w - 1, h, v[0], 0, 0, Rop::SrcCopy);
            bit_blt(v[1], 0, 0, w - 1, h, v[2], 0, 0, Rop::SrcAnd);
            // Changes the AND's source after it was used, so v[1] must go on showing the pixels
            // from before this fill.
            if (frame % 5 == 0)
                v[2].fill_rect(frame % w, frame % h, 3, 2, rgb(static_cast<std::uint8_t>(frame), 99, 7));
        });
        // Two frames in three go unread, which lets drawing pile up over several frames before it
        // is compared.
        if (frame % 3 == 0)
            expect_same("frame " + std::to_string(frame));
    }
    expect_same("the last frame");
}

TEST_F(HeldBackDrawingTest, RandomDrawingLeavesWhatDrawingAtOnceLeaves)
{
    // The surfaces are not reset between seeds. Each seed starts from what the previous one left,
    // so repeating a failure may take the earlier seeds too.
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(seed);
        // The output of mt19937 is fixed by the C++ standard, and pick uses a plain remainder, so
        // a seed gives the same steps with any standard library.
        std::mt19937 rng(seed);
        // Returns 0 to n - 1; n must be above 0.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto colour = [&] { return static_cast<Colorref>(rng() & 0xFFFFFF); };
        // Includes shapes that stick out over the edges and, last, a two-point line.
        const std::vector<std::vector<Point>> shapes = {
            {{10, 0}, {2, 19}, {16, 19}, {13, 0}}, {{0, 0}, {23, 19}, {0, 19}},   {{-5, 3}, {30, 8}, {12, 40}},
            {{4, 4}, {8, 4}, {8, 8}, {4, 8}},      {{12, -3}, {1, 10}, {22, 15}}, {{0, 10}, {23, 10}},
        };
        const Rop rops[] = {Rop::SrcCopy, Rop::SrcAnd, Rop::SrcInvert};

        for (int step = 0; step < 6000; ++step) {
            // i, j and k may be equal, so a surface can be its own source.
            const auto i = static_cast<std::size_t>(pick(surfaces));
            const auto j = static_cast<std::size_t>(pick(surfaces));
            const auto k = static_cast<std::size_t>(pick(surfaces));
            const int what = pick(15);
            std::string name = "step " + std::to_string(step) + " op " + std::to_string(what);
            if (what == 0) {
                both([&](std::vector<Surface>& v) { v[i].clear(); });
            } else if (what == 1) {
                const Colorref c = pick(2) ? black : colour();
                both([&](std::vector<Surface>& v) { v[i].set_back_color(c); });
            } else if (what == 2) {
                // Positions run from -2 to two past the size less one, and sizes from 0 to 9, so
                // clipped, empty and wholly outside rectangles all come up.
                const int x = pick(w + 4) - 2, y = pick(h + 4) - 2, ww = pick(10), hh = pick(10);
                const Colorref c = colour();
                both([&](std::vector<Surface>& v) { v[i].fill_rect(x, y, ww, hh, c); });
            } else if (what == 3) {
                // The corners are picked independently, so they often come in swapped order.
                const int x1 = pick(w + 4) - 2, y1 = pick(h + 4) - 2, x2 = pick(w + 4) - 2, y2 = pick(h + 4) - 2;
                const Colorref c = colour();
                both([&](std::vector<Surface>& v) { v[i].fill_box(x1, y1, x2, y2, c); });
            } else if (what == 4 || what == 5) {
                // Cleared, then a few polygons from a small set, as a lamp layer is.
                const int n = pick(3) + (what == 5 ? 0 : 1);
                // Shapes and styles are settled before both() runs, so the two sets get the same
                // polygons.
                std::vector<std::size_t> which;
                std::vector<FillStyle> styles;
                for (int m = 0; m < n; ++m) {
                    which.push_back(static_cast<std::size_t>(pick(static_cast<int>(shapes.size()))));
                    styles.push_back(pick(2) ? FillStyle::Solid : FillStyle::DiagonalCross);
                }
                const Colorref fill = pick(2) ? white : rgb(0, 200, 0);
                both([&](std::vector<Surface>& v) {
                    // Op 4 draws one to three polygons on a cleared surface. Op 5 skips the clear
                    // and adds at most two to whatever is already there.
                    if (what == 4)
                        v[i].clear();
                    v[i].fill_color = fill;
                    for (std::size_t m = 0; m < which.size(); ++m) {
                        v[i].fill_style = styles[m];
                        v[i].polygon(shapes[which[m]]);
                    }
                });
            } else if (what == 6 || what == 7) {
                // Half of the blocks cover nearly the whole surface, shifted by at most one pixel,
                // and can replace or combine with almost everything held so far; the rest are
                // small and scattered.
                const bool big = pick(2) == 0;
                const int x = big ? pick(3) - 1 : pick(w + 4) - 2, y = big ? pick(3) - 1 : pick(h + 4) - 2;
                const int ww = big ? w - pick(2) : pick(12), hh = big ? h - pick(3) : pick(12);
                const int sx = big ? pick(3) - 1 : pick(w) - 2, sy = big ? pick(3) - 1 : pick(h) - 2;
                const Rop rop = rops[pick(3)];
                const bool from_sheet = what == 7;
                both([&](std::vector<Surface>& v) {
                    // With j equal to i this is an overlapping copy within one surface. The sheet
                    // has only 10 rows, so a big block from it is clipped at the source as well.
                    bit_blt(v[i], x, y, ww, hh, from_sheet ? sheet : v[j], sx, sy, rop);
                });
            } else if (what == 8 || what == 9) {
                // The compositing pattern: a copy, then an AND over the same block;
                // mostly of the same three surfaces, as a game's frames are.
                const int ox = what == 9 ? pick(3) - 1 : 0;
                const bool usual = pick(3) != 0;
                // In the remaining third of cases the roles fall on any surfaces, so the
                // destination may be one of its own sources.
                const std::size_t d = usual ? 0 : i, a = usual ? 1 : j, b = usual ? 2 : k;
                both([&](std::vector<Surface>& v) {
                    bit_blt(v[d], 0, 0, w - 1, h, v[a], ox, 0, Rop::SrcCopy);
                    bit_blt(v[d], 0, 0, w - 1, h, v[b], 0, ox, Rop::SrcAnd);
                });
                // Adds a sprite in the two steps of mask and image on top of the fresh composite,
                // often clipped at the right or bottom edge.
                if (pick(2)) {
                    const int px = pick(w), py = pick(h);
                    both([&](std::vector<Surface>& v) {
                        bit_blt(v[d], px, py, 8, 6, sheet, 3, 2, Rop::SrcAnd);
                        bit_blt(v[d], px, py, 8, 6, sheet, 10, 1, Rop::SrcInvert);
                    });
                }
                // Looked at soon, before later drawing can cover a wrong pixel.
                if (pick(2))
                    expect_same(name);
            } else if (what == 10) {
                const int x = pick(w), y = pick(h);
                const Colorref c = colour();
                both([&](std::vector<Surface>& v) { v[i].set_pixel(x, y, c); });
            } else if (what == 11) {
                const int x = pick(w), y = pick(h);
                // Reads a single pixel of a surface that may still have drawing held back, instead
                // of the whole image.
                ASSERT_EQ(lazy[i].pixel(x, y), eager[i].pixel(x, y)) << name;
            } else if (what == 12) {
                if (i == j)
                    continue;
                // Covers assigning from a named surface and from a temporary. The eager surface
                // then asks for its writable pixels again, so that it remains a reference that
                // draws at once. marks[i] is left as it was, so a later op 13 must report the
                // assignment as a change.
                if (pick(2)) {
                    lazy[i] = lazy[j];
                    eager[i] = eager[j];
                } else {
                    lazy[i] = Surface(lazy[j]);
                    eager[i] = Surface(eager[j]);
                }
                (void)eager[i].pixels();
            } else if (what == 13) {
                // What a platform showing only the changes would show.
                const Surface::Box box = lazy[i].changed_since(marks[i]);
                const auto now = std::as_const(lazy[i]).pixels();
                auto& before = shown[i];
                // Skips the first look at a surface, when there are no earlier pixels to compare
                // with.
                if (before.size() == now.size()) {
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            // The box is half-open: x1 and y1 lie just past the last changed
                            // column and row.
                            const bool inside = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
                            const auto at = static_cast<std::size_t>(y * w + x);
                            // Only a change outside the box is an error; the box may be larger
                            // than what really changed.
                            ASSERT_TRUE(inside || now[at] == before[at]) << name << ": " << x << "," << y;
                        }
                    }
                }
                // Has to be renewed together with the mark, as the next box tells what changed
                // since this look.
                before.assign(now.begin(), now.end());
            } else {
                expect_same(name);
            }
        }
        // Catches drawing still held back after the last step, which may not have compared
        // anything.
        expect_same("the end");
    }
}

}  // namespace
}  // namespace toeizan
