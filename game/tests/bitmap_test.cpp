/*
 * Builds BMP and PNG data byte by byte, hands it to the platform's readers and writers, and checks
 * the pixels or the error text that comes back. Two builders supply the BMPs: one makes
 * well-formed files from a colour function, the other writes whatever header, palette, masks and
 * pixel bytes a case gives it, contradictions included. Tests that need files work in a temporary
 * folder of their own, while the decoder tests stay in memory. The shipped sprite sheet is read
 * from the folder of the test program, so it has to lie there before the tests run.
 */
#include "platform/bitmap.h"
#include "platform/png.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace toeizan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Low byte first, as BMP fields are stored. Bits above the lowest 16 are dropped by the casts, so
// 0x12345 comes out as 45 23.
void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// Low half first, which together with put16 gives little-endian order: 0x11223344 becomes 44 33 22
// 11.
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

enum class Layout { Rgb24, Rgb24TopDown, Rgb32, Palette8 };

// Red depends on x alone and green on y alone, so swapped axes or flipped rows show up as wrong
// colours: (2, 1) gives rgb(81, 62, 77). The casts wrap, so colours repeat in wide pictures: red
// is back at its first value when x is 32.
Colorref sample_colour(int x, int y)
{
    return rgb(static_cast<std::uint8_t>(40 * x + 1), static_cast<std::uint8_t>(60 * y + 2), 77);
}

// A BMP as a Windows paint program writes it: 14-byte file header, 40-byte
// info header, optional palette, rows padded to 4 bytes, bottom-up unless
// asked otherwise.
Bytes make_bmp(int w, int h, Layout layout, const std::function<Colorref(int, int)>& colour = sample_colour)
{
    // The palette lists colours in order of first appearance, row by row from the top. An index
    // must fit in one byte, so a Palette8 picture may have at most 256 different colours; with
    // sample_colour a 5 x 4 one has 20.
    std::vector<Colorref> palette;
    if (layout == Layout::Palette8) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (std::find(palette.begin(), palette.end(), colour(x, y)) == palette.end())
                    palette.push_back(colour(x, y));
            }
        }
    }
    const int bpp = layout == Layout::Rgb32 ? 32 : layout == Layout::Palette8 ? 8 : 24;
    // Rounds the row up to a multiple of 4. Three 24-bit pixels take 9 bytes, and (9 + 3) / 4 * 4
    // makes 12; a row of 12 stays 12. The division by 8 is exact because the depths used here are
    // whole bytes.
    const std::uint32_t row_bytes = (static_cast<std::uint32_t>(w) * bpp / 8 + 3) / 4 * 4;
    // The pixels follow the 14 + 40 header bytes and the 4-byte palette entries: 54 without a
    // palette, 134 with 20 colours.
    const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(palette.size());
    const std::uint32_t image_bytes = row_bytes * static_cast<std::uint32_t>(h);

    Bytes b{'B', 'M'};
    put32(b, offset + image_bytes);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(w));
    // A negative height marks rows stored from the top. The cast keeps its two's complement bits,
    // so -3 is written as FD FF FF FF.
    put32(b, static_cast<std::uint32_t>(layout == Layout::Rgb24TopDown ? -h : h));
    put16(b, 1);
    put16(b, static_cast<unsigned>(bpp));
    put32(b, 0);  // BI_RGB
    put32(b, image_bytes);
    put32(b, 2835);  // 72 dpi
    put32(b, 2835);
    put32(b, static_cast<std::uint32_t>(palette.size()));
    put32(b, 0);
    for (const Colorref c : palette) {
        // Colorref keeps red in its lowest byte and blue in the third, while BMP stores blue,
        // green, red. Hence the shifts run from high to low, here and for the pixels below.
        b.push_back(static_cast<unsigned char>(c >> 16));
        b.push_back(static_cast<unsigned char>(c >> 8));
        b.push_back(static_cast<unsigned char>(c));
        b.push_back(0);
    }
    for (int r = 0; r < h; ++r) {
        // r counts rows in file order, y in picture order. With h = 3 a bottom-up file stores rows
        // 2, 1, 0.
        const int y = layout == Layout::Rgb24TopDown ? r : h - 1 - r;
        const std::size_t start = b.size();
        for (int x = 0; x < w; ++x) {
            const Colorref c = colour(x, y);
            if (layout == Layout::Palette8) {
                // The position in the palette is the index. The search succeeds as long as colour
                // gives the same answer as in the first pass, because that pass collected each
                // pixel's colour.
                b.push_back(static_cast<unsigned char>(std::find(palette.begin(), palette.end(), c) - palette.begin()));
                continue;
            }
            b.push_back(static_cast<unsigned char>(c >> 16));
            b.push_back(static_cast<unsigned char>(c >> 8));
            b.push_back(static_cast<unsigned char>(c));
            if (layout == Layout::Rgb32)
                b.push_back(0xFF);  // the unused byte, set as some writers do
        }
        // Pads relative to the start of the row, not to the start of the file: the headers take 54
        // bytes, which is no multiple of 4, so aligning the whole buffer would give the wrong
        // padding.
        b.resize(start + row_bytes, 0);
    }
    return b;
}

fs::path program_dir()
{
    // On Linux this link names the running program, so the sheet is found whatever the working
    // directory is.
    return fs::read_symlink("/proc/self/exe").parent_path();
}

Bytes read_all(const fs::path& path)
{
    // Stream buffer iterators copy raw bytes and skip no white space. A file that cannot be opened
    // gives an empty result rather than an error, so callers have to check what they got.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a new, empty folder and removes it afterwards. Tests can therefore reuse plain
// file names without meeting each other's files, even when several test processes run at once.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the
        // real folder name only after the call. If it fails, the assertion leaves SetUp with dir_
        // still empty and googletest does not run the test body.
        std::string pattern = (fs::temp_directory_path() / "toeizan-bitmap-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // With an error_code a failed clean-up is ignored instead of throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Replaces any earlier file of the same name, which the loops below rely on when they write
    // one name again and again. The stream closes when the function returns, so the bytes are
    // flushed before the caller opens the path.
    fs::path write(const std::string& name, const Bytes& bytes)
    {
        const fs::path p = dir_ / name;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    fs::path dir_;
};

using BitmapTest = FileTest;

TEST_F(BitmapTest, ReadsEveryCommonLayoutIntoColorrefPixels)
{
    struct Case {
        const char* name;
        Layout layout;
        int w, h;
    };
    // Widths 3 and 5 leave padding at the end of 24-bit rows.
    const Case cases[] = {
        {"24-bit bottom-up", Layout::Rgb24, 3, 2},
        {"24-bit top-down", Layout::Rgb24TopDown, 5, 3},
        {"32-bit with the spare byte set", Layout::Rgb32, 3, 2},
        {"8-bit palette", Layout::Palette8, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto s = load_bitmap(write("ok.bmp", make_bmp(c.w, c.h, c.layout)), &error);
        // Must stop the test on failure, since the lines below dereference s.
        ASSERT_TRUE(s) << error;
        ASSERT_EQ(s->width(), c.w);
        ASSERT_EQ(s->height(), c.h);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(s->pixel(x, y), sample_colour(x, y)) << std::hex << "at (" << x << ", " << y << ")";
        }
    }
}

// Needs no temporary folder because it only reads the sheet beside the program.
TEST(SpriteSheetTest, TheShippedSheetLoadsWithBlackAndWhiteMasks)
{
    std::string error;
    const auto sheet = load_sprite_sheet(program_dir() / "tz-grp.bmp", &error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_GE(sheet->width(), sprite_sheet_min_width);
    EXPECT_GE(sheet->height(), sprite_sheet_min_height);
    // Masks: the leaf's at (64, 0) 8 x 8, the player's at y 40, 32 high.
    auto check_mask = [&](int x0, int y0, int w, int h) {
        // An assertion inside a lambda leaves only the lambda. The first wrong pixel therefore
        // ends the check of that mask, without a flood of messages, and the other mask is still
        // checked.
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                const Colorref c = sheet->pixel(x, y);
                ASSERT_TRUE(c == black || c == white) << std::hex << c << " at (" << std::dec << x << ", " << y << ")";
            }
        }
    };
    check_mask(64, 0, 8, 8);
    // This rectangle ends at x 224 and y 72, exactly the smallest sheet size named in the refusal
    // messages tested below.
    check_mask(0, 40, 224, 32);
}

TEST_F(BitmapTest, BadFilesAreRefusedWithTheirPathAndWhatIsWrong)
{
    const Bytes good = make_bmp(8, 8, Layout::Rgb24);
    Bytes forged = make_bmp(2, 2, Layout::Rgb24);
    // Width sits at bytes 18 to 21 and height at 22 to 25, low byte first: 60 EA is 0xEA60, or
    // 60000. The file still holds only 2 x 2 pixels, so the reason expected for it shows that the
    // size limit is reported ahead of the missing pixel data.
    forged[18] = 0x60, forged[19] = 0xEA, forged[20] = 0, forged[21] = 0;  // width 60000
    forged[22] = 0x60, forged[23] = 0xEA, forged[24] = 0, forged[25] = 0;  // height 60000
    Bytes not_bmp = good;
    not_bmp[0] = 'P';

    struct Case {
        const char* name;
        // A function rather than a ready path, so that a case's file comes into being only when
        // the loop reaches that case.
        std::function<fs::path()> make;
        const char* reason;
    };
    // Order matters: the missing file and the directory use the same name, tz-grp.bmp, so the
    // missing case has to run before the directory is created.
    const Case cases[] = {
        {"missing", [&] { return dir_ / "tz-grp.bmp"; }, "ファイルがありません / file not found"},
        {"in a missing folder", [&] { return dir_ / "nowhere" / "tz-grp.bmp"; },
         "ファイルがありません / file not found"},
        {"empty", [&] { return write("empty.bmp", {}); }, "ファイルが空です / file is empty"},
        {"text",
         [&] {
             return write("text.bmp", {'h', 'e', 'l', 'l', 'o', '\n'});
         },
         "BMP 形式ではありません / not a BMP file"},
        {"one byte", [&] { return write("one.bmp", {'B'}); }, "BMP 形式ではありません / not a BMP file"},
        {"wrong magic", [&] { return write("magic.bmp", not_bmp); }, "BMP 形式ではありません / not a BMP file"},
        {"header cut short", [&] { return write("short.bmp", Bytes(good.begin(), good.begin() + 30)); },
         "BMP が壊れているか途中で切れています / damaged or truncated BMP"},
        {"pixels cut short", [&] { return write("cut.bmp", Bytes(good.begin(), good.end() - 10)); },
         "BMP が壊れているか途中で切れています / damaged or truncated BMP"},
        {"forged huge size", [&] { return write("huge.bmp", forged); },
         "画像が大きすぎます / image too large: 60000 x 60000"},
        {"a directory",
         [&] {
             fs::create_directory(dir_ / "tz-grp.bmp");
             return dir_ / "tz-grp.bmp";
         },
         "ファイルではなくフォルダです / is a directory"},
        {"a FIFO, which must not block",
         [&] {
             // Opening a FIFO for reading normally waits for a writer, and none comes here. A
             // loader that simply opened the path would hang the whole test run.
             const fs::path p = dir_ / "fifo.bmp";
             ::mkfifo(p.c_str(), 0600);
             return p;
         },
         "通常のファイルではありません / not a regular file"},
        {"smaller than the sheet", [&] { return write("small.bmp", good); },
         "画像が小さすぎます: 8 x 8、224 x 72 以上が必要です / image is 8 x 8, needs at least 224 x 72"},
        {"one row short of the sheet", [&] { return write("narrow.bmp", make_bmp(224, 71, Layout::Rgb24)); },
         "image is 224 x 71, needs at least 224 x 72"},
        {"one column short of the sheet", [&] { return write("narrow.bmp", make_bmp(223, 72, Layout::Rgb24)); },
         "image is 223 x 72, needs at least 224 x 72"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.make();
        std::string error;
        EXPECT_FALSE(load_sprite_sheet(path, &error));
        // The message opens with the general failure and the path, with the reason in brackets
        // after it. The case's reason is searched for separately because some cases give just its
        // English half.
        EXPECT_NE(error.find("スプライト画像を読み込めません / cannot load the sprite sheet: " + path.string() + " ("),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(BitmapTest, UnreadableFileSaysPermissionDenied)
{
    // Root ignores permission bits, so the load would succeed and the expectations below would
    // fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const fs::path p = write("locked.bmp", make_bmp(2, 2, Layout::Rgb24));
    // The locked file does not hinder TearDown: deleting a file depends on the rights to its
    // folder, not on its own.
    fs::permissions(p, fs::perms::none);
    std::string error;
    EXPECT_FALSE(load_bitmap(p, &error));
    EXPECT_NE(error.find("読み取りの権限がありません / permission denied"), std::string::npos) << error;
}

TEST_F(BitmapTest, ControlCharactersInThePathKeepTheMessageOnOneLine)
{
    std::string error;
    // The file is not created; its absence is what makes the loader put the path into a message.
    // The line feed in the name has to come out as a question mark.
    EXPECT_FALSE(load_bitmap(dir_ / "a\nb.bmp", &error));
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find("a?b.bmp"), std::string::npos) << error;
    EXPECT_FALSE(load_bitmap(dir_ / "none.bmp", nullptr));  // no one to tell: still no crash
}

// Every prefix of a valid file is refused, never read as a picture with
// made-up pixels.
TEST_F(BitmapTest, EveryTruncationIsRefused)
{
    for (const Layout layout : {Layout::Rgb24, Layout::Palette8, Layout::Rgb32}) {
        const Bytes whole = make_bmp(5, 3, layout);
        // Starts with the empty file and stops one byte short of the whole, which would load. The
        // 5-pixel rows end in padding for Rgb24 and Palette8, so even a file that lost nothing but
        // its last padding byte must be refused.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            std::string error;
            const auto s =
                load_bitmap(write("cut.bmp", Bytes(whole.begin(), whole.begin() + static_cast<long>(n))), &error);
            EXPECT_FALSE(s) << "layout " << static_cast<int>(layout) << " cut at " << n << " of " << whole.size();
            EXPECT_FALSE(error.empty());
        }
    }

    // The shipped sheet: all of its headers byte by byte, its pixels in steps.
    const Bytes sheet = read_all(program_dir() / "tz-grp.bmp");
    // read_all gives no bytes for a file it cannot open, and the loop below would then pass
    // without testing anything.
    ASSERT_GT(sheet.size(), 200u);
    // Cuts at 0, 1, 2 and so on up to 200, then at 531, 862 and onwards. Since 331 is not a
    // multiple of 4, the later cuts fall at different places within the padded rows.
    for (std::size_t n = 0; n < sheet.size(); n += n < 200 ? 1 : 331) {
        std::string error;
        EXPECT_FALSE(
            load_sprite_sheet(write("cut.bmp", Bytes(sheet.begin(), sheet.begin() + static_cast<long>(n))), &error))
            << "sheet cut at " << n;
    }
}

TEST_F(BitmapTest, RandomAndMangledBytesNeverCrash)
{
    // The fixed seed makes each run produce the same bytes, so a failing round number can be
    // reproduced. Adding or removing a gen() call changes all the data after it.
    std::mt19937 gen(20240607);
    const Bytes base = make_bmp(6, 5, Layout::Palette8);
    for (int round = 0; round < 600; ++round) {
        Bytes bytes;
        // Of the 600 rounds a third are pure noise, a third are changed palette files and a third
        // are changed 24-bit files.
        if (round % 3 == 0) {
            bytes.resize(gen() % 300);
            for (auto& b : bytes)
                b = static_cast<unsigned char>(gen());
            // Half of the noise rounds, those divisible by 6, get the right magic so that they
            // pass the first check and reach the header parsing. Noise shorter than two bytes has
            // no room for it.
            if (bytes.size() >= 2 && round % 2 == 0)
                bytes[0] = 'B', bytes[1] = 'M';
        } else {
            // A valid file with a few of its bytes, mostly header ones, changed.
            bytes = round % 3 == 1 ? base : make_bmp(7, 3, Layout::Rgb24);
            const int flips = 1 + static_cast<int>(gen() % 4);
            for (int i = 0; i < flips; ++i) {
                // Half of the picks fall within the 54 header bytes, where a change affects sizes,
                // offsets and depth; the rest may fall anywhere, headers included.
                const std::size_t at = gen() % 2 ? gen() % 54 : gen() % bytes.size();
                // The new value can equal the old one or hit a byte that does not matter, so a
                // changed file may still load. That is why both outcomes are accepted below.
                bytes[at] = static_cast<unsigned char>(gen());
            }
        }
        std::string error;
        const auto s = load_bitmap(write("fuzz.bmp", bytes), &error);
        if (s) {
            // The limit is 16777216 pixels. The product is taken in 64 bits because a size such as
            // 60000 x 60000 would overflow an int and could slip under the limit.
            EXPECT_LE(std::int64_t{s->width()} * s->height(), std::int64_t{1} << 24) << "round " << round;
            EXPECT_EQ(s->pixels().size(), static_cast<std::size_t>(s->width()) * static_cast<std::size_t>(s->height()));
        } else {
            EXPECT_FALSE(error.empty()) << "round " << round;
        }
    }
}

// A BMP with the given header size (12 for OS/2, 40, or a longer V4/V5 one
// with its masks inside), palette and pixel bytes exactly as given, rows
// in file order with their padding.
struct Picture {
    // Counted from the size field itself, without the 14-byte file header before it.
    unsigned header = 40;
    int width = 0;
    int height = 0;  // negative: top-down
    unsigned bpp = 24;
    // As in the BMP format: 0 is plain, 1 is RLE8, 2 is RLE4, 3 is bit fields. Other values are
    // written unchanged for the refusal cases.
    unsigned compression = 0;
    std::vector<Colorref> palette{};
    std::vector<std::uint32_t> masks{};  // red, green, blue, alpha
    Bytes pixels{};
    bool count_colours = true;  // false: 0, "as many as the depth allows"
};

// Writes the fields without checking that they agree, which the refusal cases depend on. Only the
// file size and the pixel offset are worked out here, and both are filled in once the parts before
// them are complete.
Bytes bmp_file(const Picture& p)
{
    Bytes b{'B', 'M'};
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);  // pixel offset, set below
    put32(b, p.header);
    // The 12-byte header has 16-bit sizes and stops after the depth: 4 + 2 + 2 + 2 + 2 bytes.
    // Compression, masks and the colour count have no place in it, so those members are ignored.
    if (p.header == 12) {
        put16(b, static_cast<unsigned>(p.width));
        put16(b, static_cast<unsigned>(p.height));
        put16(b, 1);
        put16(b, p.bpp);
    } else {
        put32(b, static_cast<std::uint32_t>(p.width));
        put32(b, static_cast<std::uint32_t>(p.height));
        put16(b, 1);
        put16(b, p.bpp);
        put32(b, p.compression);
        put32(b, static_cast<std::uint32_t>(p.pixels.size()));
        put32(b, 2835);
        put32(b, 2835);
        // Writing 0 leaves the reader to assume the full palette for the depth, 256 entries for 8
        // bits, however few really follow.
        put32(b, p.count_colours ? static_cast<std::uint32_t>(p.palette.size()) : 0);
        put32(b, 0);
        for (const std::uint32_t m : p.masks)
            put32(b, m);
        // Fills a long header with zeros without cutting off masks. A 124-byte header grows from
        // 40 bytes to 124; a 40-byte one with three masks already has 52 behind the file header
        // and stays so, which puts the masks between header and palette.
        b.resize(14 + std::max<std::size_t>(p.header, b.size() - 14), 0);
    }
    for (const Colorref c : p.palette) {
        b.push_back(static_cast<unsigned char>(c >> 16));
        b.push_back(static_cast<unsigned char>(c >> 8));
        b.push_back(static_cast<unsigned char>(c));
        // Palette entries take three bytes after the 12-byte header and four after the longer
        // ones.
        if (p.header != 12)
            b.push_back(0);
    }
    // Taken after the palette and before the pixels, so it is the position of the first pixel
    // byte. It goes into bytes 10 to 13, and the total size into bytes 2 to 5.
    const auto offset = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i)
        b[10 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(offset >> (8 * i));
    b.insert(b.end(), p.pixels.begin(), p.pixels.end());
    const auto size = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i)
        b[2 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
    return b;
}

// In the run-length cases grey is palette entry 0. Being neither black nor white, it shows that
// pixels left unset are looked up in the palette instead of staying at a zero value.
constexpr Colorref grey = rgb(128, 128, 128);
constexpr Colorref red = rgb(255, 0, 0);
constexpr Colorref green = rgb(0, 255, 0);
constexpr Colorref blue = rgb(0, 0, 255);
constexpr Colorref navy = rgb(0, 0, 128);
constexpr Colorref yellow = rgb(255, 255, 0);
constexpr Colorref teal = rgb(0, 128, 128);

struct LayoutCase {
    const char* name;
    Picture picture;
    std::vector<std::vector<Colorref>> rows;  // top row first
};

// googletest finds this through the type's namespace, so it must stay in the same one. Failures
// then show the case name instead of a dump of the structure's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

// Works on bytes in memory, so unlike FileTest it needs no folder.
class BitmapLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(BitmapLayout, DecodesToTheStatedPixels)
{
    const LayoutCase& c = GetParam();
    std::string error;
    const auto s = decode_bitmap(bmp_file(c.picture), &error);
    ASSERT_TRUE(s) << error;
    // The expected size comes from the rows, so a case needs at least one row. For top-down files
    // this also checks that the negative height comes out positive.
    ASSERT_EQ(s->height(), static_cast<int>(c.rows.size()));
    ASSERT_EQ(s->width(), static_cast<int>(c.rows[0].size()));
    for (int y = 0; y < s->height(); ++y) {
        for (int x = 0; x < s->width(); ++x)
            EXPECT_EQ(s->pixel(x, y), c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                << std::hex << "at (" << std::dec << x << ", " << y << ")";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Palette, BitmapLayout, testing::Values(
    // 3 pixels of 1 bit take one byte, padded to four.
    LayoutCase{"1-bit with padded rows",
               {.width = 3, .height = 2, .bpp = 1, .palette = {navy, yellow},
                .pixels = {0b1010'0000, 0, 0, 0, 0b0110'0000, 0, 0, 0}},
               {{navy, yellow, yellow}, {yellow, navy, yellow}}},
    LayoutCase{"2-bit",
               {.width = 5, .height = 1, .bpp = 2, .palette = {grey, red, green, blue},
                .pixels = {0b00'01'10'11, 0b10'000000, 0, 0}},
               {{grey, red, green, blue, green}}},
    LayoutCase{"4-bit with a palette shorter than 16",
               {.width = 3, .height = 1, .bpp = 4, .palette = {teal, yellow, navy}, .pixels = {0x20, 0x10, 0, 0}},
               {{navy, teal, yellow}}},
    LayoutCase{"8-bit with two colours",
               {.width = 2, .height = 2, .bpp = 8, .palette = {red, blue}, .pixels = {1, 1, 0, 0, 0, 1, 0, 0}},
               {{red, blue}, {blue, blue}}},
    // The count says 256, but only two entries come before the pixels and
    // the file ends soon after: the pixels use only those two.
    LayoutCase{"8-bit with a colour count beyond the end of the file",
               {.width = 2, .height = 1, .bpp = 8, .palette = {red, blue}, .pixels = {1, 0, 0, 0},
                .count_colours = false},
               {{blue, red}}},
    // The OS/2 header has no colour count: the palette is always full.
    LayoutCase{"1-bit, OS/2 header with 3-byte palette entries",
               {.header = 12, .width = 2, .height = 2, .bpp = 1, .palette = {teal, yellow},
                .pixels = {0b1000'0000, 0, 0, 0, 0b0100'0000, 0, 0, 0}},
               {{teal, yellow}, {yellow, teal}}}));

// Pixel values are little-endian: 10 42 is 0x4210, which is 16 in each of the three 5-bit fields.
// In the B-G-R-A case 80 11 22 33 reads as 0x33221180, and the masks pick red 0x11, green 0x22 and
// blue 0x33; the 0x80 is alpha and must not reach the pixel.
INSTANTIATE_TEST_SUITE_P(DirectColour, BitmapLayout, testing::Values(
    // 16 of 31 is 131 of 255, rounded down.
    LayoutCase{"16-bit 5-5-5",
               {.width = 2, .height = 2, .bpp = 16, .pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}},
               {{blue, rgb(131, 131, 131)}, {red, green}}},
    LayoutCase{"15-bit, stored as 5-5-5",
               {.width = 1, .height = 1, .bpp = 15, .pixels = {0xE0, 0x03, 0, 0}}, {{green}}},
    // 32 of 63 is 129 of 255; full green is 255, not 252 or 254.
    LayoutCase{"16-bit 5-6-5 bit fields",
               {.width = 3, .height = 1, .bpp = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
                .pixels = {0x00, 0xF8, 0xFF, 0xFF, 0x00, 0x04, 0, 0}},
               {{red, white, rgb(0, 129, 0)}}},
    LayoutCase{"24-bit top-down with a V5 header",
               {.header = 124, .width = 2, .height = -2, .bpp = 24,
                .pixels = {0x33, 0x22, 0x11, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0x80, 0, 0, 0, 0}},
               {{rgb(0x11, 0x22, 0x33), red}, {blue, navy}}},
    LayoutCase{"32-bit with alpha in the spare byte",
               {.width = 1, .height = 1, .bpp = 32, .pixels = {0x33, 0x22, 0x11, 0x7F}}, {{rgb(0x11, 0x22, 0x33)}}},
    LayoutCase{"32-bit bit fields in B-G-R-A order, V4 header",
               {.header = 108, .width = 2, .height = 1, .bpp = 32, .compression = 3,
                .masks = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
                .pixels = {0x80, 0x11, 0x22, 0x33, 0x00, 0xFF, 0xFF, 0x00}},
               {{rgb(0x11, 0x22, 0x33), yellow}}}));

// Data comes in pairs. A count above zero repeats the colour that follows; after a zero, 0 ends
// the line, 1 ends the picture, 2 jumps by the next two bytes and 3 or more starts a literal,
// padded to an even number of bytes. In the first case the literal stops at x 3 in the middle row,
// the jump leads to x 4 in the top row, and one green pixel lands there.
INSTANTIATE_TEST_SUITE_P(RunLength, BitmapLayout, testing::Values(
    // Rows from the bottom: runs, a line end, a padded literal, a jump one
    // right and one up, then the end. Pixels never set keep colour 0.
    LayoutCase{"RLE8 with runs, a literal, a jump and line ends",
               {.width = 5, .height = 3, .bpp = 8, .compression = 1, .palette = {grey, red, green, blue},
                .pixels = {3, 1, 2, 2, 0, 0, 0, 3, 3, 1, 3, 0, 0, 2, 1, 1, 1, 2, 0, 1}},
               {{grey, grey, grey, grey, green}, {blue, red, blue, grey, grey}, {red, red, red, green, green}}},
    LayoutCase{"RLE4 with alternating runs and an odd literal",
               {.width = 5, .height = 2, .bpp = 4, .compression = 2, .palette = {grey, red, green, blue},
                .pixels = {5, 0x12, 0, 0, 0, 3, 0x32, 0x10, 0, 1}},
               {{blue, green, red, grey, grey}, {red, green, red, green, red}}},
    // A run past the row's end is cut there, never spilt into another row.
    LayoutCase{"RLE8 run longer than the row",
               {.width = 2, .height = 2, .bpp = 8, .compression = 1, .palette = {grey, red},
                .pixels = {255, 1, 0, 1}},
               {{grey, grey}, {red, red}}}));
// clang-format on

struct RefusalCase {
    const char* name;
    Bytes bytes;
    // The detail expected after the general words about damage that all these cases share.
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class BitmapRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(BitmapRefusal, SaysTheFileIsDamaged)
{
    const RefusalCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(decode_bitmap(c.bytes, &error));
    // Searching backwards from position 0 can match only there, so a result of 0 means the message
    // begins with these words and no path comes before them.
    EXPECT_EQ(error.rfind("BMP が壊れているか途中で切れています / damaged or truncated BMP: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // Asks again without a place for the message: the refusal must not depend on one being given.
    EXPECT_FALSE(decode_bitmap(c.bytes, nullptr));
}

// Works on its own copy and overwrites four bytes, low byte first. The offsets used below are 10
// for the start of the pixels, 14 for the header size, 18 for the width and 22 for the height. The
// buffer must reach at least to at + 4.
Bytes with32(Bytes b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    return b;
}

// Meant for shortening; a larger size would add zeros. Cutting the 3 x 3 palette file to 54 bytes
// leaves both headers intact, still announcing nine colours of which none is there.
Bytes cut(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

// Common base of the run-length refusals. It has two colours, so index 9 lies outside the palette.
const Picture rle8_2x1{.width = 2, .height = 1, .bpp = 8, .compression = 1, .palette = {grey, red}};

// Takes the picture by value, so the shared base stays unchanged from case to case.
Picture with_pixels(Picture p, Bytes pixels)
{
    p.pixels = std::move(pixels);
    return p;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, BitmapRefusal, testing::Values(
    RefusalCase{"header size between the known ones", with32(make_bmp(2, 2, Layout::Rgb24), 14, 20), "header size 20"},
    RefusalCase{"header longer than the file", with32(make_bmp(2, 2, Layout::Rgb24), 14, 4000), "header cut short"},
    RefusalCase{"pixels said to start inside the header", with32(make_bmp(2, 2, Layout::Rgb24), 10, 30),
                "pixel data inside the header"},
    RefusalCase{"pixels said to start past the end", with32(make_bmp(2, 2, Layout::Rgb24), 10, 5000), "no pixel data"},
    RefusalCase{"zero width", with32(make_bmp(2, 2, Layout::Rgb24), 18, 0), "bad size 0 x 2"},
    RefusalCase{"zero height", with32(make_bmp(2, 2, Layout::Rgb24), 22, 0), "bad size 2 x 0"},
    RefusalCase{"7-bit pixels", bmp_file({.width = 1, .height = 1, .bpp = 7, .pixels = {0, 0, 0, 0}}),
                "7-bit pixels not supported"},
    RefusalCase{"JPEG inside", bmp_file({.width = 1, .height = 1, .compression = 4, .pixels = {0, 0, 0, 0}}),
                "compression 4 not supported"},
    RefusalCase{"overlapping colour masks",
                bmp_file({.width = 1, .height = 1, .bpp = 32, .compression = 3,
                          .masks = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, .pixels = {1, 2, 3, 4}}),
                "unusable colour masks"},
    RefusalCase{"a colour mask wider than the pixel",
                bmp_file({.width = 1, .height = 1, .bpp = 16, .compression = 3, .masks = {0x1F0000, 0x07E0, 0x001F},
                          .pixels = {0, 0, 0, 0}}),
                "unusable colour masks"},
    RefusalCase{"no room for a palette",
                cut(make_bmp(3, 3, Layout::Palette8), 54),
                "palette cut short"}));

// The 3-colour palette in the second case follows from the file's length: with a count of 0 the
// reader expects 256 entries, but after the header come only 8 palette bytes and 4 pixel bytes,
// enough for three. In the run-length cases 2 1 0 0 ends a line but not the picture, and 0 3 1 1
// promises three literal pixels and holds two.
INSTANTIATE_TEST_SUITE_P(Pixels, BitmapRefusal, testing::Values(
    RefusalCase{"8-bit index beyond a two-colour palette",
                bmp_file({.width = 2, .height = 1, .bpp = 8, .palette = {red, blue}, .pixels = {1, 5, 0, 0}}),
                "colour 5 outside the 2-colour palette"},
    RefusalCase{"8-bit index beyond the entries the file holds",
                bmp_file({.width = 2, .height = 1, .bpp = 8, .palette = {red, blue}, .pixels = {1, 200, 0, 0},
                          .count_colours = false}),
                "colour 200 outside the 3-colour palette"},
    RefusalCase{"4-bit index beyond a three-colour palette",
                bmp_file({.width = 1, .height = 1, .bpp = 4, .palette = {red, blue, teal}, .pixels = {0x30, 0, 0, 0}}),
                "colour 3 outside the 3-colour palette"},
    RefusalCase{"run-length data without its end", bmp_file(with_pixels(rle8_2x1, {2, 1, 0, 0})),
                "run-length data cut short"},
    RefusalCase{"run-length literal cut short", bmp_file(with_pixels(rle8_2x1, {0, 3, 1, 1})),
                "run-length data cut short"},
    RefusalCase{"run-length index beyond the palette", bmp_file(with_pixels(rle8_2x1, {2, 9, 0, 1})),
                "colour 9 outside the 2-colour palette"},
    RefusalCase{"run-length rows said to run top-down",
                bmp_file({.width = 2, .height = -1, .bpp = 8, .compression = 1, .palette = {grey, red},
                          .pixels = {2, 1, 0, 1}}),
                "top-down run-length coding"},
    RefusalCase{"RLE8 coding of 24-bit pixels",
                bmp_file({.width = 2, .height = 1, .bpp = 24, .compression = 1, .pixels = {2, 1, 0, 1}}),
                "run-length coding with 24-bit pixels"}));
// clang-format on

TEST(DecodeBitmap, GivesTheSameResultsAsLoadingTheFileWithoutThePath)
{
    const Bytes sheet = read_all(program_dir() / "tz-grp.bmp");
    std::string error;
    const auto from_bytes = decode_bitmap(sheet, &error);
    ASSERT_TRUE(from_bytes) << error;
    const auto from_file = load_bitmap(program_dir() / "tz-grp.bmp", &error);
    ASSERT_TRUE(from_file) << error;
    // The form with both ends also compares the lengths, so a shorter picture is not taken for a
    // match.
    EXPECT_TRUE(std::equal(from_bytes->pixels().begin(), from_bytes->pixels().end(), from_file->pixels().begin(),
                           from_file->pixels().end()));

    // The magic is right but the header stops after four bytes. The exact comparison shows that
    // decode_bitmap adds no path to its message.
    EXPECT_FALSE(decode_bitmap(Bytes{'B', 'M', 0, 0}, &error));
    EXPECT_EQ(error, "BMP が壊れているか途中で切れています / damaged or truncated BMP: header cut short");
    // Empty input counts as a wrong format here, while the sprite sheet loader calls an empty file
    // empty. The exact match also shows that the new message replaces the previous one in error.
    EXPECT_FALSE(decode_bitmap({}, &error));
    EXPECT_EQ(error, "BMP 形式ではありません / not a BMP file");
}

using PngTest = FileTest;

// The loops overwrite the whole fill colour. Each channel changes differently with x and y and
// none wraps: the last pixel, (6, 4), is rgb(222, 204, 125). Swapped channels, rows or columns
// would therefore not go unnoticed.
Surface sample_surface()
{
    Surface s(7, 5, rgb(0, 0, 64));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            s.set_pixel(x, y,
                        rgb(static_cast<std::uint8_t>(37 * x), static_cast<std::uint8_t>(51 * y),
                            static_cast<std::uint8_t>(255 - 13 * (x + y))));
    }
    return s;
}

// PNG stores numbers with the high byte first, the reverse of put32. The bytes are widened before
// the shift because a value of 128 or more would otherwise be shifted into the sign bit of an int.
// There must be four bytes from at onwards.
std::uint32_t be32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST_F(PngTest, WritesRgbThatReadsBackPixelForPixel)
{
    const Surface s = sample_surface();
    std::string error;
    ASSERT_TRUE(write_png(s, dir_ / "a.png", &error)) << error;

    const Bytes b = read_all(dir_ / "a.png");
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 for its length, 4 for its
    // name, 13 of data and 4 for the checksum. The fixed positions read below all lie within them.
    ASSERT_GT(b.size(), 33u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
    EXPECT_EQ(be32(b, 16), 7u) << "width";
    EXPECT_EQ(be32(b, 20), 5u) << "height";
    EXPECT_EQ(b[24], 8) << "bit depth";
    EXPECT_EQ(b[25], 2) << "colour type RGB";

    // Comparing the header alone would not show damaged pixels, so the file also goes back through
    // read_png.
    const auto back = read_png(dir_ / "a.png", &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->width(), 7);
    ASSERT_EQ(back->height(), 5);
    const std::vector<Colorref> want(s.pixels().begin(), s.pixels().end());
    const std::vector<Colorref> got(back->pixels().begin(), back->pixels().end());
    EXPECT_EQ(got, want);
}

TEST_F(PngTest, SamePictureGivesTheSameBytesWithNoTimeStamp)
{
    std::string error;
    ASSERT_TRUE(write_png(sample_surface(), dir_ / "a.png", &error)) << error;
    ASSERT_TRUE(write_png(sample_surface(), dir_ / "b.png", &error)) << error;
    const Bytes a = read_all(dir_ / "a.png");
    EXPECT_EQ(a, read_all(dir_ / "b.png"));
    const std::string text(a.begin(), a.end());
    // Two files written within the same second could carry equal time stamps and still match, so
    // the name of the time chunk is searched for as well.
    EXPECT_EQ(text.find("tIME"), std::string::npos);
}

TEST_F(PngTest, FailuresNameThePathAndTheCause)
{
    std::string error;
    // The parent folder does not exist, and write_png is expected to report that rather than
    // create it.
    EXPECT_FALSE(write_png(sample_surface(), dir_ / "nowhere" / "a.png", &error));
    EXPECT_NE(error.find("PNG を書き込めません: " + (dir_ / "nowhere" / "a.png").string()), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    // A surface without pixels has to be refused before any file appears, as the check for its
    // absence shows.
    EXPECT_FALSE(write_png(Surface(), dir_ / "empty.png", &error));
    EXPECT_NE(error.find("画像が空です / empty image"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir_ / "empty.png"));

    // A valid picture of the wrong kind: the name ends in .png, but the content is a BMP, and it
    // is the content that has to decide.
    EXPECT_FALSE(read_png(write("not.png", make_bmp(2, 2, Layout::Rgb24)), &error));
    EXPECT_NE(error.find("PNG を読み込めません: "), std::string::npos) << error;
    EXPECT_FALSE(read_png(dir_, &error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace toeizan
