// Files named in UTF-8 reach the system whole: a folder with Japanese and a
// space in its name, as a user's home or an unpacked zip may be.
#include "platform/bitmap.h"
#include "platform/file_open.h"
#include "platform/output_file.h"
#include "platform/path_text.h"
#include "platform/png.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace toeizan {
namespace {

// "灯影 斬", spelled in UTF-8 bytes so that no compiler's source encoding
// is involved.
const std::string odd_folder = "\xe7\x81\xaf\xe5\xbd\xb1 \xe6\x96\xac";

class OddFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = dir_.path() / path_from_utf8(odd_folder);
        std::filesystem::create_directory(folder_);
    }
    testing::TempDir dir_{"toeizan-files"};
    std::filesystem::path folder_;
};

TEST_F(OddFolderTest, WrittenFileIsReadBackByteForByte)
{
    const auto file = folder_ / "data.bin";
    // A CR LF pair and a Ctrl+Z, which a text-mode stream would change.
    const std::string bytes("a\r\nb\n\x1a"
                            "c",
                            7);
    std::FILE* out = open_file(file, "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    ASSERT_EQ(std::fclose(out), 0);
    EXPECT_EQ(std::filesystem::file_size(file), bytes.size()) << "the system sees another file";

    const int fd = open_for_reading(file);
    ASSERT_GE(fd, 0);
    std::string back(16, '\0');
    const auto n = ::read(fd, back.data(), static_cast<unsigned>(back.size()));
    ::close(fd);
    ASSERT_GE(n, 0);
    back.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(back, bytes);
}

TEST_F(OddFolderTest, MissingFileFailsWithErrno)
{
    errno = 0;
    EXPECT_LT(open_for_reading(folder_ / "none.bmp"), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(open_file(folder_ / "none" / "x.png", "wb"), nullptr);
}

TEST_F(OddFolderTest, PngRoundTripsThroughTheFolder)
{
    Surface picture(3, 2);
    picture.set_pixel(1, 1, rgb(10, 200, 30));
    const auto file = folder_ / "picture.png";
    std::string error;
    ASSERT_TRUE(write_png(picture, file, &error)) << error;
    const auto back = read_png(file, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->pixel(1, 1), rgb(10, 200, 30));
    EXPECT_EQ(back->pixel(0, 0), picture.pixel(0, 0));
}

TEST_F(OddFolderTest, FaceBlobHoldsTheWholeFile)
{
    const auto file = folder_ / "face.ttf";
    std::FILE* out = open_file(file, "wb");
    ASSERT_NE(out, nullptr);
    const std::string bytes(100000, '\x7f');
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    hb_blob_t* blob = read_face_blob(file);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(hb_blob_get_length(blob), bytes.size());
    hb_blob_destroy(blob);
    EXPECT_EQ(read_face_blob(folder_ / "none.ttf"), nullptr);
}

std::string contents(const std::filesystem::path& file)
{
    std::FILE* in = open_file(file, "rb");
    if (!in)
        return "(none)";
    std::string text(64, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), in));
    std::fclose(in);
    return text;
}

// An output file takes the place of the old one only when committed, and
// leaves no file of its own behind either way.
TEST_F(OddFolderTest, OutputFileReplacesTheOldFileOnlyWhenCommitted)
{
    const auto file = folder_ / "trace.txt";
    {
        OutputFile first;
        ASSERT_TRUE(first.open(file)) << first.why();
        ASSERT_TRUE(first.write(std::string_view("old\n")));
        ASSERT_TRUE(first.commit()) << first.why();
    }
    {
        OutputFile abandoned;
        ASSERT_TRUE(abandoned.open(file));
        abandoned.write(std::string_view("half"));
    }
    EXPECT_EQ(contents(file), "old\n") << "an unfinished write cost the old file";
    {
        OutputFile second;
        ASSERT_TRUE(second.open(file));
        ASSERT_TRUE(second.write(std::string_view("new\r\n")));
        ASSERT_TRUE(second.write_at(0, {'N'}));
        ASSERT_TRUE(second.commit()) << second.why();
    }
    EXPECT_EQ(contents(file), "New\r\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_))
        ++files;
    EXPECT_EQ(files, 1U) << "a new file was left beside the target";

    OutputFile into_folder;
    EXPECT_FALSE(into_folder.open(folder_));
    EXPECT_FALSE(into_folder.why().empty());
}

}  // namespace
}  // namespace toeizan
