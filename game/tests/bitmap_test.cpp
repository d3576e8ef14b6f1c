#include "platform/bitmap.h"
#include "platform/png.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace toeizan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

enum class Layout { Rgb24, Rgb24TopDown, Rgb32, Palette8 };

Colorref sample_colour(int x, int y)
{
    return rgb(static_cast<std::uint8_t>(40 * x + 1), static_cast<std::uint8_t>(60 * y + 2), 77);
}

// A BMP as a Windows paint program writes it: 14-byte file header, 40-byte
// info header, optional palette, rows padded to 4 bytes, bottom-up unless
// asked otherwise.
Bytes make_bmp(int w, int h, Layout layout, const std::function<Colorref(int, int)>& colour = sample_colour)
{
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
    const std::uint32_t row_bytes = (static_cast<std::uint32_t>(w) * bpp / 8 + 3) / 4 * 4;
    const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(palette.size());
    const std::uint32_t image_bytes = row_bytes * static_cast<std::uint32_t>(h);

    Bytes b{'B', 'M'};
    put32(b, offset + image_bytes);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(w));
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
        b.push_back(static_cast<unsigned char>(c >> 16));
        b.push_back(static_cast<unsigned char>(c >> 8));
        b.push_back(static_cast<unsigned char>(c));
        b.push_back(0);
    }
    for (int r = 0; r < h; ++r) {
        const int y = layout == Layout::Rgb24TopDown ? r : h - 1 - r;
        const std::size_t start = b.size();
        for (int x = 0; x < w; ++x) {
            const Colorref c = colour(x, y);
            if (layout == Layout::Palette8) {
                b.push_back(static_cast<unsigned char>(std::find(palette.begin(), palette.end(), c) - palette.begin()));
                continue;
            }
            b.push_back(static_cast<unsigned char>(c >> 16));
            b.push_back(static_cast<unsigned char>(c >> 8));
            b.push_back(static_cast<unsigned char>(c));
            if (layout == Layout::Rgb32)
                b.push_back(0xFF);  // the unused byte, set as some writers do
        }
        b.resize(start + row_bytes, 0);
    }
    return b;
}

fs::path program_dir()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

Bytes read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "toeizan-bitmap-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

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
        ASSERT_TRUE(s) << error;
        ASSERT_EQ(s->width(), c.w);
        ASSERT_EQ(s->height(), c.h);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(s->pixel(x, y), sample_colour(x, y)) << std::hex << "at (" << x << ", " << y << ")";
        }
    }
}

TEST(SpriteSheetTest, TheShippedSheetLoadsWithBlackAndWhiteMasks)
{
    std::string error;
    const auto sheet = load_sprite_sheet(program_dir() / "tz-grp.bmp", &error);
    ASSERT_TRUE(sheet) << error;
    EXPECT_GE(sheet->width(), sprite_sheet_min_width);
    EXPECT_GE(sheet->height(), sprite_sheet_min_height);
    // Masks: the leaf's at (64, 0) 8 x 8, the player's at y 40, 32 high.
    auto check_mask = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                const Colorref c = sheet->pixel(x, y);
                ASSERT_TRUE(c == black || c == white) << std::hex << c << " at (" << std::dec << x << ", " << y << ")";
            }
        }
    };
    check_mask(64, 0, 8, 8);
    check_mask(0, 40, 224, 32);
}

TEST_F(BitmapTest, BadFilesAreRefusedWithTheirPathAndWhatIsWrong)
{
    const Bytes good = make_bmp(8, 8, Layout::Rgb24);
    Bytes forged = make_bmp(2, 2, Layout::Rgb24);
    forged[18] = 0x60, forged[19] = 0xEA, forged[20] = 0, forged[21] = 0;  // width 60000
    forged[22] = 0x60, forged[23] = 0xEA, forged[24] = 0, forged[25] = 0;  // height 60000
    Bytes not_bmp = good;
    not_bmp[0] = 'P';

    struct Case {
        const char* name;
        std::function<fs::path()> make;
        const char* reason;
    };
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
        EXPECT_NE(error.find("スプライト画像を読み込めません: " + path.string() + " ("), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(BitmapTest, UnreadableFileSaysPermissionDenied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const fs::path p = write("locked.bmp", make_bmp(2, 2, Layout::Rgb24));
    fs::permissions(p, fs::perms::none);
    std::string error;
    EXPECT_FALSE(load_bitmap(p, &error));
    EXPECT_NE(error.find("読み取りの権限がありません / permission denied"), std::string::npos) << error;
}

TEST_F(BitmapTest, ControlCharactersInThePathKeepTheMessageOnOneLine)
{
    std::string error;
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
    ASSERT_GT(sheet.size(), 200u);
    for (std::size_t n = 0; n < sheet.size(); n += n < 200 ? 1 : 331) {
        std::string error;
        EXPECT_FALSE(
            load_sprite_sheet(write("cut.bmp", Bytes(sheet.begin(), sheet.begin() + static_cast<long>(n))), &error))
            << "sheet cut at " << n;
    }
}

TEST_F(BitmapTest, RandomAndMangledBytesNeverCrash)
{
    std::mt19937 gen(20240607);
    const Bytes base = make_bmp(6, 5, Layout::Palette8);
    for (int round = 0; round < 600; ++round) {
        Bytes bytes;
        if (round % 3 == 0) {
            bytes.resize(gen() % 300);
            for (auto& b : bytes)
                b = static_cast<unsigned char>(gen());
            if (bytes.size() >= 2 && round % 2 == 0)
                bytes[0] = 'B', bytes[1] = 'M';
        } else {
            // A valid file with a few of its bytes, mostly header ones, changed.
            bytes = round % 3 == 1 ? base : make_bmp(7, 3, Layout::Rgb24);
            const int flips = 1 + static_cast<int>(gen() % 4);
            for (int i = 0; i < flips; ++i) {
                const std::size_t at = gen() % 2 ? gen() % 54 : gen() % bytes.size();
                bytes[at] = static_cast<unsigned char>(gen());
            }
        }
        std::string error;
        const auto s = load_bitmap(write("fuzz.bmp", bytes), &error);
        if (s) {
            EXPECT_LE(std::int64_t{s->width()} * s->height(), std::int64_t{1} << 24) << "round " << round;
            EXPECT_EQ(s->pixels().size(), static_cast<std::size_t>(s->width()) * static_cast<std::size_t>(s->height()));
        } else {
            EXPECT_FALSE(error.empty()) << "round " << round;
        }
    }
}

using PngTest = FileTest;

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
    ASSERT_GT(b.size(), 33u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
    EXPECT_EQ(be32(b, 16), 7u) << "width";
    EXPECT_EQ(be32(b, 20), 5u) << "height";
    EXPECT_EQ(b[24], 8) << "bit depth";
    EXPECT_EQ(b[25], 2) << "colour type RGB";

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
    EXPECT_EQ(text.find("tIME"), std::string::npos);
}

TEST_F(PngTest, FailuresNameThePathAndTheCause)
{
    std::string error;
    EXPECT_FALSE(write_png(sample_surface(), dir_ / "nowhere" / "a.png", &error));
    EXPECT_NE(error.find("PNG を書き込めません: " + (dir_ / "nowhere" / "a.png").string()), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    EXPECT_FALSE(write_png(Surface(), dir_ / "empty.png", &error));
    EXPECT_NE(error.find("画像が空です / empty image"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir_ / "empty.png"));

    EXPECT_FALSE(read_png(write("not.png", make_bmp(2, 2, Layout::Rgb24)), &error));
    EXPECT_NE(error.find("PNG を読み込めません: "), std::string::npos) << error;
    EXPECT_FALSE(read_png(dir_, &error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace toeizan
