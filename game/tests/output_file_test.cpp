/*
 * Checks that an output file takes the place of its target in one step or leaves the target as it
 * was. The tests open a path in a temporary directory, write, and then commit, discard or let the
 * object go out of scope. Along the way they read the target's bytes and the directory's complete
 * listing, which shows whether a working file still lies beside the target.
 */
#include "platform/output_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace toeizan {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path)
{
    // A path that cannot be opened leaves the stream failed and gives an empty string, the same
    // result as an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::string& text)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes it,
    // so the text is in the file before the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> names(const fs::path& dir)
{
    // A set, because directory_iterator gives its entries in no specified order.
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

class OutputFileTest : public ::testing::Test {
protected:
    testing::TempDir dir_{"toeizan-output"};
};

TEST_F(OutputFileTest, TheFileAppearsWholeOnlyAtCommit)
{
    const fs::path target = dir_ / "run.trace";
    OutputFile f;
    ASSERT_TRUE(f.open(target)) << f.why();
    ASSERT_TRUE(f.write(std::string_view("0123456789")));
    EXPECT_FALSE(fs::exists(target)) << "seen before it was whole";
    // Overwrites offsets 2 and 3 of the ten bytes, giving 01ab456789. The next write still goes to
    // the end, not to offset 4, so the file comes to 11 bytes.
    ASSERT_TRUE(f.write_at(2, {'a', 'b'}));
    ASSERT_TRUE(f.write(std::string_view("!")));
    ASSERT_TRUE(f.commit()) << f.why();
    EXPECT_EQ(contents(target), "01ab456789!");
    EXPECT_EQ(names(dir_.path()), std::set<std::string>{"run.trace"}) << "a file left beside";
}

TEST_F(OutputFileTest, AClosedFileWaitsBesideItsPlaceUntilCommitOrGoesWithoutOne)
{
    const fs::path target = dir_ / "0001.png";
    put(target, "before");
    {
        OutputFile f;
        ASSERT_TRUE(f.open(target)) << f.why();
        ASSERT_TRUE(f.write(std::string_view("after")));
        ASSERT_TRUE(f.close()) << f.why();
        EXPECT_TRUE(f.is_open());
        EXPECT_FALSE(f.write(std::string_view("more"))) << "written to after it was closed";
        EXPECT_EQ(contents(target), "before");
        EXPECT_EQ(names(dir_.path()).size(), 2U) << "the finished file beside it";
        // Dropped, as when a later output of the run fails.
    }
    EXPECT_EQ(contents(target), "before");
    EXPECT_EQ(names(dir_.path()), std::set<std::string>{"0001.png"});
    OutputFile f;
    ASSERT_TRUE(f.open(target)) << f.why();
    ASSERT_TRUE(f.write(std::string_view("after")));
    ASSERT_TRUE(f.close()) << f.why();
    ASSERT_TRUE(f.commit()) << f.why();
    EXPECT_EQ(contents(target), "after");
    EXPECT_EQ(names(dir_.path()), std::set<std::string>{"0001.png"});
}

TEST_F(OutputFileTest, AnExistingFileIsReplacedAndKeptWhenTheWriteIsGivenUp)
{
    const fs::path target = dir_ / "run.png";
    put(target, "before");
    // Mode 0640, which a new file does not get under the common umask 022, so the last check can
    // tell a mode carried over from a default one.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        OutputFile f;
        ASSERT_TRUE(f.open(target)) << f.why();
        ASSERT_TRUE(f.write(std::string_view("half a pic")));
        // Goes without a commit, as when the run fails.
    }
    EXPECT_EQ(contents(target), "before");
    {
        OutputFile f;
        ASSERT_TRUE(f.open(target)) << f.why();
        ASSERT_TRUE(f.write(std::string_view("after")));
        // After a discard the later commit has to report failure and leave the target's old bytes.
        f.discard();
        EXPECT_FALSE(f.commit());
    }
    EXPECT_EQ(contents(target), "before");
    OutputFile f;
    ASSERT_TRUE(f.open(target)) << f.why();
    ASSERT_TRUE(f.write(std::string_view("after")));
    ASSERT_TRUE(f.commit()) << f.why();
    EXPECT_EQ(contents(target), "after");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names(dir_.path()), std::set<std::string>{"run.png"});
}

TEST_F(OutputFileTest, PathsThatCannotTakeAFileAreRefusedUntouched)
{
    fs::create_directory(dir_ / "folder");
    put(dir_ / "folder" / "inside", "kept");
    const struct {
        const char* name;
        fs::path path;
        std::string why;
    } cases[] = {
        {"a directory", dir_ / "folder", "Is a directory"},
        {"a missing folder", dir_ / "nowhere" / "run.png", "No such file or directory"},
    };
    for (const auto& c : cases) {
        OutputFile f;
        EXPECT_FALSE(f.open(c.path)) << c.name;
        // Compared word for word with the system's own texts for EISDIR and ENOENT.
        EXPECT_EQ(f.why(), c.why) << c.name;
        EXPECT_FALSE(f.write(std::string_view("x"))) << c.name;
        EXPECT_FALSE(f.commit()) << c.name;
    }
    // A refused open leaves no working file behind and does not create the missing folder.
    EXPECT_EQ(names(dir_.path()), std::set<std::string>{"folder"});
    EXPECT_EQ(contents(dir_ / "folder" / "inside"), "kept");
}

}  // namespace
}  // namespace toeizan
