/*
 * Checks the committed artwork, the drawing source's parser, the image codecs and the command-line
 * tool against one another. The committed files are read from the assets directory and compared
 * with what the library builds from art.txt, so a change to the source without regenerating the
 * outputs fails here. Fault tests start from one good input, spoil it in one way per case and look
 * for a fragment of the expected message. The tool itself runs through a shell in a temporary
 * directory that is removed when its owner goes out of scope.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "art.h"
#include "codec.h"
#include "toeizan_icon.h"

namespace fs = std::filesystem;

namespace {

// ASSETS_DIR has to be supplied as a string macro when this is compiled; the committed files are
// found relative to it.
const fs::path assets = ASSETS_DIR;

// Binary mode keeps the bytes exact. A file that cannot be opened yields an empty string rather
// than an exception, so its absence shows up in the decoder or assertion that follows.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Parses afresh on each call. A fault in the source escapes as art::Error with "art.txt" and the
// line number in front.
art::Art committed_art()
{
    return art::parse(slurp(assets / "art.txt"), "art.txt");
}

art::Image committed_sheet()
{
    return art::decode_bmp(slurp(assets / "tz-grp.bmp"));
}

// Puts each entry on an indented line of its own, ready to append to a failure message; an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += "\n  " + l;
    return out;
}

// Each byte passes through uint8_t first: where char is signed, a byte of 0x80 or more would
// otherwise be sign-extended over the higher bytes. The caller must see to it that at + 3 lies
// inside the string. Bytes 36 00 00 00 give 54.
std::uint32_t le32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// The same with the highest byte first, the order PNG uses: bytes 00 00 01 00 give 256.
std::uint32_t be32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

// Reads back the unfiltered RGBA PNGs the tool writes, to see that the
// bytes mean the pixels we think they do.
art::Image decode_png(const std::string& bytes)
{
    // A PNG may split its zlib stream over several IDAT chunks, so their data is joined here
    // before anything is inflated.
    std::string packed;
    int w = 0, h = 0;
    // The first chunk follows the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the
    // data and a 4-byte checksum, so its data begins at at + 8.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t size = be32(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "IHDR") {
            w = int(be32(bytes, at + 8));
            h = int(be32(bytes, at + 12));
        } else if (type == "IDAT") {
            packed += bytes.substr(at + 8, size);
        }
        // The length counts the data alone; 12 covers the length, type and checksum around it. The
        // checksums are stepped over, not verified.
        at += 12 + size;
    }
    // Each row has one filter byte ahead of its pixels: a 32-pixel row takes 129 bytes, a 32 x 32
    // image 4128. The inflated size must match exactly or the image is given up.
    std::string raw(std::size_t(w * 4 + 1) * h, '\0');
    uLongf raw_size = uLongf(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                   uLong(packed.size())) != Z_OK ||
        raw_size != raw.size())
        return {};
    art::Image image(w, h, 0);
    for (int y = 0; y < h; ++y) {
        const std::size_t row = std::size_t(y) * (w * 4 + 1);
        // Filter type 0 means the bytes are stored as they are. Other types would need undoing
        // against neighbouring pixels, so they are refused.
        if (raw[row] != 0)
            return {};
        for (int x = 0; x < w; ++x) {
            // The extra 1 steps over the row's filter byte.
            const std::size_t p = row + 1 + std::size_t(x) * 4;
            // PNG stores R, G, B, A while an Image pixel is 0xAARRGGBB, so bytes 11 22 33 FF
            // become 0xFF112233.
            image.at(x, y) = std::uint32_t(std::uint8_t(raw[p + 3])) << 24 | std::uint32_t(std::uint8_t(raw[p])) << 16 |
                             std::uint32_t(std::uint8_t(raw[p + 1])) << 8 | std::uint8_t(raw[p + 2]);
        }
    }
    return image;
}

TEST(CommittedArt, SheetIsSoundForTheGame)
{
    const art::Image sheet = committed_sheet();
    // The size is asserted first, so a sheet of the wrong dimensions stops here.
    ASSERT_EQ(sheet.width, 224);
    ASSERT_EQ(sheet.height, 72);
    const auto problems = art::sheet_problems(sheet);
    EXPECT_TRUE(problems.empty()) << "tz-grp.bmp:" << joined(problems);
}

TEST(CommittedArt, SheetReadsAsSdlWouldLoadIt)
{
    // SDL_LoadBMP takes a plain BITMAPINFOHEADER file: 24 bits, no compression.
    const std::string bmp = slurp(assets / "tz-grp.bmp");
    // The fields below are read at fixed offsets in the two headers, 14 and 40 bytes long; a
    // shorter file must stop the test before they are indexed.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), bmp.size()) << "file size field";
    EXPECT_EQ(le32(bmp, 10), 54u) << "pixel data offset";
    EXPECT_EQ(le32(bmp, 14), 40u) << "info header size";
    EXPECT_EQ(le32(bmp, 18), 224u) << "width";
    // A positive height means the bottom row is stored first; a top-down file would hold a
    // negative number here.
    EXPECT_EQ(le32(bmp, 22), 72u) << "height (bottom-up)";
    EXPECT_EQ(std::uint8_t(bmp[28]), 24) << "bits per pixel";
    EXPECT_EQ(le32(bmp, 30), 0u) << "compression";
    EXPECT_EQ(bmp.size(), 54u + 224u * 3 * 72) << "rows of 672 bytes need no padding";
}

TEST(CommittedArt, SheetHoldsWhatArtTxtDraws)
{
    const art::Art a = committed_art();
    const art::Image sheet = committed_sheet();
    // Compares with a sheet built now rather than with stored values, so editing art.txt without
    // regenerating the bitmap fails at the first differing pixel.
    const art::Image expected = art::build_sheet(a);
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 224; ++x)
            ASSERT_EQ(sheet.at(x, y), expected.at(x, y)) << "at (" << x << ", " << y << ")";

    // The masks follow the drawings' transparency, pixel for pixel.
    auto check_mask = [&](const art::Sprite& s, int mask_x, int mask_y) {
        for (int y = 0; y < int(s.rows.size()); ++y)
            for (int x = 0; x < int(s.rows[y].size()); ++x) {
                // Whether a pixel counts as drawn comes from the source character, not its colour:
                // black ink must still give a black mask pixel, or it would vanish in the game.
                const bool drawn = s.rows[y][x] != a.transparent;
                EXPECT_EQ(sheet.at(mask_x + x, mask_y + y), drawn ? art::black : art::white)
                    << s.name << " at (" << x << ", " << y << ")";
            }
    };
    // The leaf's mask lies at (64, 0) and the frames' masks side by side from y 40, so frame 6
    // covers x 192 to 223, the last columns of the sheet.
    check_mask(a.leaf, 64, 0);
    for (int f = 0; f < 7; ++f)
        check_mask(a.frames[f], 32 * f, 40);
}

TEST(CommittedArt, IconHeaderHoldsTheGameIcon)
{
    const art::Image icon = art::render(committed_art(), committed_art().game_icon);
    // Checked at compile time because the loops below take 32 x 32 for granted.
    static_assert(toeizan::icon::width == 32 && toeizan::icon::height == 32);
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_EQ(toeizan::icon::argb[i], icon.argb[i]) << "pixel (" << i % 32 << ", " << i / 32 << ")";
    // Equality with the rendered icon says nothing about transparency, since both could be opaque
    // throughout; counting pixels of alpha 0 settles that separately.
    int transparent = 0;
    for (std::uint32_t p : toeizan::icon::argb)
        transparent += (p >> 24) == 0 ? 1 : 0;
    EXPECT_GT(transparent, 0) << "the icon's corners should be transparent";
}

TEST(CommittedArt, LargeIconsAreSharpEnlargements)
{
    const art::Art a = committed_art();
    struct Case {
        const char* name;
        const art::Sprite* icon;
    };
    for (const Case c : {Case{"toeizan", &a.game_icon}, Case{"numoji", &a.numoji_icon}}) {
        const art::Image small = art::render(a, *c.icon);
        // These are the sizes that generated_files enlarges or copies. The 16 and 24 pixel icons
        // are averaged instead, so the nearest-pixel rule below would not hold for them.
        for (int size : {32, 48, 64, 128, 256}) {
            const std::string name = std::to_string(size) + "x" + std::to_string(size);
            const art::Image png =
                decode_png(slurp(assets / "icons/hicolor" / name / "apps" / (std::string(c.name) + ".png")));
            ASSERT_EQ(png.width, size) << c.name << " " << name;
            ASSERT_EQ(png.height, size) << c.name << " " << name;
            // Transparent pixels are compared too: the whole ARGB value must survive encoding and
            // decoding.
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    ASSERT_EQ(png.at(x, y), small.at(x * 32 / size, y * 32 / size))
                        << c.name << " " << name << " at (" << x << ", " << y << ")";
        }
    }
}

TEST(ScaleDown, EachPixelIsTheMeanOfWhatItCoversTransparencyLendingNoColour)
{
    auto grey = [](std::uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; };
    // Transparent here is also black in its colour bits, so a mean that ignored alpha would darken
    // the red beside it.
    const std::uint32_t red = 0xFFFF0000u, clear = 0;
    struct Case {
        const char* name;
        art::Image from;
        int w, h;
        std::vector<std::uint32_t> want;
    };
    // Replaces the pixel buffer whole, so the list must hold exactly w * h values, row by row.
    auto image = [](int w, int h, std::vector<std::uint32_t> argb) {
        art::Image i(w, h);
        i.argb = std::move(argb);
        return i;
    };
    // Means round half up: the lower blocks average 255 and 0 to 127.5, giving 128. One opaque and
    // one clear pixel give alpha 255 / 2, rounded to 0x80, with the red untouched. From 4 pixels
    // to 3, the overlaps in thirds are 3 and 1, 2 and 2, 1 and 3, so the values are 60 / 4 = 15,
    // (120 + 240) / 4 = 90 and (120 + 720) / 4 = 210.
    const Case cases[] = {
        {"halved: a block each",
         image(4, 4,
               {red, red, clear, clear, red, red, clear, clear, grey(255), grey(255), grey(255), grey(255), grey(0),
                grey(0), grey(0), grey(0)}),
         2,
         2,
         {red, clear, grey(128), grey(128)}},
        {"half transparent keeps its colour at half alpha", image(2, 1, {red, clear}), 1, 1, {0x80FF0000u}},
        {"three quarters: pixels shared by their overlap",
         image(4, 1, {grey(0), grey(60), grey(120), grey(240)}),
         3,
         1,
         {grey(15), grey(90), grey(210)}},
    };
    for (const Case& c : cases) {
        const art::Image got = art::scale_down(c.from, c.w, c.h);
        // The size must hold before the wanted pixels are indexed.
        ASSERT_EQ(got.width, c.w) << c.name;
        ASSERT_EQ(got.height, c.h) << c.name;
        for (std::size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(got.argb[i], c.want[i]) << c.name << ", pixel " << i;
    }
}

// The checker must catch each way a sheet can break the game's drawing.
TEST(SheetProblems, CatchesEachFault)
{
    struct Case {
        const char* name;
        std::function<void(art::Image&)> spoil;
        const char* expected;
    };
    // Messages give sheet coordinates, not positions within the cell: frame 3's mask begins at
    // (96, 40), so its pixel (5, 2) is reported as (101, 42).
    const Case cases[] = {
        {"a sheet of the wrong size", [](art::Image& s) { s = art::Image(224, 71); }, "the sheet is 224 x 71"},
        {"a grey pixel in a frame's mask", [](art::Image& s) { s.at(32 * 3 + 5, 40 + 2) = 0xFF808080u; },
         "frame 3: 1 mask pixels are neither black nor white, first at (101, 42)"},
        {"image ink where a frame's mask is white",
         [](art::Image& s) {
             // The mask is whitened first because ink is a fault only where the mask is white.
             // Mask pixel (192, 40) answers to image pixel (192, 8), 32 rows above.
             s.at(32 * 6, 40) = art::white;
             s.at(32 * 6, 8) = 0xFF102030u;
         },
         "frame 6: 1 image pixels are not black where the mask is white, first at (192, 8)"},
        {"leaf ink outside its mask",
         [](art::Image& s) {
             // The last pixel of the leaf, (7, 7), falls in the right half, so that half must be
             // named.
             s.at(64 + 7, 7) = art::white;
             s.at(56 + 7, 7) = 0xFF00FF00u;
         },
         "leaf right half: 1 image pixels are not black"},
        {"ink in the scratch cell", [](art::Image& s) { s.at(79, 7) = 0xFF010000u; },
         "the scratch cell is not black at (79, 7)"},
        {"an empty left leaf half",
         [](art::Image& s) {
             for (int y = 0; y < 8; ++y)
                 for (int x = 0; x < 4; ++x) {
                     // Both image and mask are cleared; leaving ink under a white mask would add a
                     // different fault.
                     s.at(56 + x, y) = art::black;
                     s.at(64 + x, y) = art::white;
                 }
         },
         "leaf left half: nothing is drawn"},
        {"leaf halves that never touch",
         [](art::Image& s) {
             for (int y = 0; y < 8; ++y) {
                 // Columns 59 and 67 are the left half's last, in the image and in the mask.
                 // Emptying them breaks contact at the cut.
                 s.at(59, y) = art::black;
                 s.at(67, y) = art::white;
             }
         },
         "the leaf's halves do not meet at x 60"},
        {"an empty frame",
         [](art::Image& s) {
             for (int y = 0; y < 32; ++y)
                 for (int x = 0; x < 32; ++x) {
                     // The mask decides whether anything is drawn, so an image turned black would
                     // not be enough on its own.
                     s.at(x, 8 + y) = art::black;
                     s.at(x, 40 + y) = art::white;
                 }
         },
         "frame 0: nothing is drawn"},
    };
    const art::Image good = art::build_sheet(committed_art());
    // A fault already present in the starting sheet could make a case below pass for the wrong
    // reason.
    ASSERT_TRUE(art::sheet_problems(good).empty()) << joined(art::sheet_problems(good));
    for (const Case& c : cases) {
        // Each case spoils its own copy, so faults do not pile up from one case to the next.
        art::Image sheet = good;
        c.spoil(sheet);
        const auto problems = art::sheet_problems(sheet);
        // The expected text may stand anywhere in the list, as one change can cause several
        // problems: emptying the left half also parts the halves at x 60.
        bool found = false;
        for (const auto& p : problems)
            found = found || p.find(c.expected) != std::string::npos;
        EXPECT_TRUE(found) << c.name << ": expected \"" << c.expected << "\", got:" << joined(problems);
    }
}

// A minimal valid source, spoiled one way per case.
std::string tiny_art()
{
    std::string s = "colour k 000000 black\ncolour w ffffff white\ntransparent .\n";
    const std::string cell = std::string(8, 'w') + "\n";
    std::string cells;
    for (int i = 0; i < 8; ++i)
        cells += cell;
    for (int d = 1; d <= 7; ++d)
        s += "tile " + std::to_string(d) + " plain\n" + cells;
    // Columns 3 and 4 lie on either side of the cut, so both halves hold ink and touch.
    s += "leaf\n...ww...\nwwwwwwww\n";
    for (int i = 0; i < 6; ++i)
        s += "........\n";
    std::string frame;
    // One half-row of black is enough for a frame to count as drawn, because the check looks at
    // the mask and not at the ink's colour.
    for (int y = 0; y < 32; ++y)
        frame += (y == 20 ? std::string(16, '.') + std::string(16, 'k') : std::string(32, '.')) + "\n";
    for (int f = 0; f < 7; ++f)
        s += "frame " + std::to_string(f) + " pose\n" + frame;
    s += "icon toeizan\n" + frame + "icon numoji\n" + frame;
    return s;
}

// Changes the first occurrence only. Text that is not found comes back unchanged; in the
// bad-source cases it would then parse and be reported as a failure.
std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    const auto at = s.find(from);
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

TEST(ArtSource, CommittedAndMinimalSourcesParse)
{
    EXPECT_NO_THROW(committed_art());
    const art::Art a = art::parse(tiny_art(), "tiny.txt");
    // The transparent character is kept apart from the palette, so only k and w count.
    EXPECT_EQ(a.palette.size(), 2u);
    EXPECT_EQ(a.frames[6].rows.size(), 32u);
    EXPECT_TRUE(art::sheet_problems(art::build_sheet(a)).empty()) << joined(art::sheet_problems(art::build_sheet(a)));
}

TEST(ArtSource, BadSourcesNameTheLineAndTheFault)
{
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    const std::string good = tiny_art();
    // Seventeen different characters, A to Q, all valid alone: only the seventeenth line goes over
    // the limit.
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += "colour " + std::string(1, char('A' + i)) + " 000000 c\n";
    // Several texts hold no drawings at all. That works because parse throws at the first bad
    // line, before it looks for missing drawings.
    const Case cases[] = {
        {"a row too narrow", replaced(good, "tile 3 plain\nwwwwwwww\n", "tile 3 plain\nwwwwwww\n"),
         "tiny.txt:23: row 1 of tile 3 is 7 wide, it needs 8"},
        {"a colour not in the palette", replaced(good, "tile 2 plain\nwwwwwwww\n", "tile 2 plain\nwwwZwwww\n"),
         "tiny.txt:14: 'Z' in tile 2 is not in the palette"},
        {"a transparent tile pixel", replaced(good, "tile 1 plain\nwwwwwwww\n", "tile 1 plain\nww.wwwww\n"),
         "tiny.txt:5: tile 1 must be opaque, but column 3 is transparent"},
        {"a drawing cut short", replaced(good, "wwwwwwww\nleaf", "leaf"), "tiny.txt:58: tile 7 has 7 rows, it needs 8"},
        {"a frame drawn twice", replaced(good, "frame 4 pose", "frame 3 pose"), "frame 3 is drawn twice"},
        {"a missing frame", good.substr(0, good.find("frame 6")) + good.substr(good.find("icon toeizan")),
         "tiny.txt: frame 6 is not drawn"},
        {"a missing icon", good.substr(0, good.find("icon numoji")), "tiny.txt: the numoji icon is not drawn"},
        {"a colour given twice", "colour k 000000 a\ncolour k 111111 b\n", "tiny.txt:2: colour 'k' is given twice"},
        {"bad hex", "colour k 00000g black\n", "colour 'k' needs six hex digits, not \"00000g\""},
        {"a colour standing for transparent", "colour . 000000 dot\n", "'.' already stands for transparent"},
        {"too many colours", seventeen, "tiny.txt:17: the palette holds 16 colours at most"},
        {"transparent changed after a drawing", replaced(good, "leaf\n", "transparent _\nleaf\n"),
         "transparent must come before the drawings"},
        {"an unknown line", "sprite 3\n", "tiny.txt:1: unknown line \"sprite 3\""},
        {"a tile number out of range", "tile 8 extra\n", "tile needs a number from 1 to 7"},
        {"an icon for nobody", "icon other\n", "icon needs a program's name, toeizan or numoji"},
    };
    for (const Case& c : cases) {
        try {
            art::parse(c.text, "tiny.txt");
            // Reached only when parse returned normally. An exception of another type is not
            // caught here and fails the test.
            ADD_FAILURE() << c.name << ": parsed, expected \"" << c.expected << "\"";
        } catch (const art::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << c.name << ": expected \"" << c.expected << "\", got \"" << e.what() << "\"";
        }
    }
}

TEST(ArtSource, BrokenLeafStopsGeneration)
{
    // A leaf drawn on one side of the cut only would leave a half empty in the game.
    const std::string text = replaced(tiny_art(), "leaf\n...ww...\nwwwwwwww\n", "leaf\n..ww....\nwwww....\n");
    // Parsing succeeds, since every row is valid by itself; the fault lies in how the leaf sits
    // across the cut, which is examined when the sheet is built.
    const art::Art a = art::parse(text, "tiny.txt");
    try {
        art::generated_files(a);
        ADD_FAILURE() << "generated a sheet with an empty leaf half";
    } catch (const art::Error& e) {
        EXPECT_NE(std::string(e.what()).find("leaf right half: nothing is drawn"), std::string::npos) << e.what();
    }
}

TEST(Codec, BmpRoundTripKeepsPixelsAndPadsRows)
{
    art::Image image(5, 3);  // 15 bytes a row, padded to 16
    // The channels differ by position and stay within a byte (at most 160 and 180), so swapped
    // channels, rows or columns would show.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.at(x, y) = 0xFF000000u | std::uint32_t(x * 40) << 16 | std::uint32_t(y * 90) << 8 | 7;
    const std::string bmp = art::encode_bmp(image);
    EXPECT_EQ(bmp.size(), 54u + 16u * 3);
    // Bottom-up, blue first: the first pixel stored is (0, 2).
    EXPECT_EQ(std::uint8_t(bmp[54]), 7);
    // Green of pixel (0, 2): 2 * 90.
    EXPECT_EQ(std::uint8_t(bmp[55]), 180);
    const art::Image back = art::decode_bmp(bmp);
    ASSERT_EQ(back.width, 5);
    ASSERT_EQ(back.height, 3);
    // A 24-bit file has no alpha, so the round trip can be exact only because all the pixels were
    // opaque.
    EXPECT_EQ(back.argb, image.argb);
}

TEST(Codec, DecodeBmpRefusesWhatItCannotRead)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    // Byte 28 is the low byte of the bits-per-pixel field; the rest of the file stays valid, so
    // the depth alone must cause the refusal.
    std::string eight_bit = art::encode_bmp(art::Image(4, 4));
    eight_bit[28] = 8;
    std::string short_pixels = art::encode_bmp(art::Image(4, 4));
    // A 4 x 4 image needs 54 + 48 = 102 bytes. Cutting at 60 keeps both headers whole and leaves 6
    // bytes of pixels.
    short_pixels.resize(60);
    const Case cases[] = {
        {"not a bitmap", "GIF89a", "not a BMP file"},
        {"an 8-bit bitmap", eight_bit, "only uncompressed 24-bit BMPs"},
        {"pixel data cut short", short_pixels, "cut short"},
    };
    for (const Case& c : cases) {
        try {
            art::decode_bmp(c.bytes);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const art::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": got " << e.what();
        }
    }
}

// Each argument in single quotes: checkouts and temporary directories may
// have spaces and other shell characters in their paths.
std::string shell_quoted(const std::string& arg)
{
    // Within single quotes the shell treats nothing as special except the closing quote. A quote
    // in the text therefore closes the string, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Returns the exit code with everything printed, or -1 as the code when the pipe could not be
// opened or the tool did not exit normally, for instance through a signal.
std::pair<int, std::string> run_tool(const std::vector<std::string>& args)
{
    std::string command = shell_quoted(ART_TOOL);
    for (const auto& a : args)
        command += " " + shell_quoted(a);
    // Sends error output down the same pipe, so messages are seen whichever stream they were
    // written to.
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[256];
    // Reads to the end before closing, so a talkative tool is not cut off. Lines longer than the
    // buffer arrive in pieces and are joined.
    while (pipe != nullptr && std::fgets(buf, sizeof buf, pipe) != nullptr)
        out += buf;
    const int status = pipe == nullptr ? -1 : pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A fresh directory of the test's own, with a space, a quote and Japanese in
// its name, as a user's home may have.
class ToolDir {
public:
    ToolDir()
    {
        // mkdtemp needs a name ending in six X characters and overwrites them in place, which is
        // why the string is a modifiable local and is stored only afterwards.
        std::string pattern = (fs::temp_directory_path() / "art check 灯影's-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp " + pattern);
        path_ = pattern;
    }
    ~ToolDir()
    {
        // The error_code overload keeps a failed removal from throwing out of a destructor, which
        // would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would own the same directory, and the first of the two to go would delete it under
    // the other.
    ToolDir(const ToolDir&) = delete;
    ToolDir& operator=(const ToolDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(CheckMode, FindsStaleMissingAndStrayFiles)
{
    const ToolDir tmp;
    const fs::path& dir = tmp.path();
    const std::string art_txt = (assets / "art.txt").string();
    // Starts from freshly generated files, which the first check must accept; the three faults
    // then found can come only from the changes made in between.
    const auto [made, made_out] = run_tool({"generate", art_txt, dir.string()});
    ASSERT_EQ(made, 0) << made_out;
    const std::vector<std::string> check = {"check", art_txt, dir.string()};
    {
        const auto [rc, out] = run_tool(check);
        EXPECT_EQ(rc, 0) << out;
    }
    {
        // Opening for both reading and writing keeps the contents; writing alone would truncate
        // the file. The enclosing block closes the stream, so the change is on disk before the
        // tool runs.
        std::fstream bmp(dir / "tz-grp.bmp", std::ios::in | std::ios::out | std::ios::binary);
        // Offset 100 is 46 bytes into the pixels, in the bottom row at x 15, inside frame 0's
        // mask. Mask bytes are 0 or 255, so the new value is sure to differ.
        bmp.seekp(100);
        bmp.put('\x5a');
    }
    fs::remove(dir / "icons/hicolor/64x64/apps/numoji.png");
    // The temporary stream closes at the end of the statement, leaving the file complete.
    std::ofstream(dir / "icons/hicolor/64x64/apps/old.png") << "x";
    const auto [rc, out] = run_tool(check);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("tz-grp.bmp: differs from what art.txt makes"), std::string::npos) << out;
    EXPECT_NE(out.find("icons/hicolor/64x64/apps/numoji.png: missing"), std::string::npos) << out;
    EXPECT_NE(out.find("icons/hicolor/64x64/apps/old.png: not made from the art any more"), std::string::npos) << out;
}

TEST(CheckMode, ReportsABadSourceAndFails)
{
    const ToolDir tmp;
    const fs::path bad = tmp.path() / "art-bad.txt";
    std::ofstream(bad) << "colour k 000000 black\ntile 9 nowhere\n";
    const auto [rc, out] = run_tool({"check", bad.string(), assets.string()});
    EXPECT_EQ(rc, 1) << out;
    // Looks for the file name and not the full path, so the test does not depend on how the tool
    // prints directories.
    EXPECT_NE(out.find(bad.filename().string() + ":2: tile needs a number from 1 to 7"), std::string::npos) << out;
}
}  // namespace
