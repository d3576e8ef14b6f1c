// The reading and writing under numoji's command line, with the system's
// side scripted: what arrives in which pieces, and which call fails.
#include "command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

// Gives each piece as one read; a piece "!" fails with its reason, "" is
// an end of input.
class ScriptedInput final : public Input {
public:
    explicit ScriptedInput(std::deque<std::string> pieces) : pieces_(std::move(pieces)) {}

private:
    Read read(char* buffer, std::size_t size) override
    {
        if (pieces_.empty())
            return {};
        std::string piece = pieces_.front();
        pieces_.pop_front();
        if (piece == "!")
            return {0, "Input/output error"};
        EXPECT_LE(piece.size(), size);
        std::memcpy(buffer, piece.data(), piece.size());
        return {piece.size(), {}};
    }

    std::deque<std::string> pieces_;
};

std::vector<std::string> lines_of(Input& in)
{
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = in.line())
        lines.push_back(*line);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(CommandLineInput, LinesAcrossReadsAndTheLastWithoutItsLineFeed)
{
    ScriptedInput in({"1\n2", "3\n\n", "4", "5"});
    EXPECT_EQ(lines_of(in), (Lines{"1", "23", "", "45"}));
    EXPECT_EQ(in.error(), "");
}

TEST(CommandLineInput, AByteOrderMarkAtTheStartIsSkippedEvenInPieces)
{
    const std::string bom = "\xEF\xBB\xBF";
    for (const std::deque<std::string>& pieces : {std::deque<std::string>{bom + "1\n"},
                                                  {"\xEF", "\xBB",
                                                   "\xBF"
                                                   "1\n"},
                                                  {"\xEF\xBB", "\xBF", "1", "\n"}}) {
        ScriptedInput in(pieces);
        EXPECT_EQ(lines_of(in), (Lines{"1"}));
    }
    // Only the first: a second is the input's own.
    ScriptedInput twice({bom + bom + "1\n"});
    EXPECT_EQ(lines_of(twice), (Lines{bom + "1"}));
    // Part of a mark and then the end is kept as it is.
    ScriptedInput cut({"\xEF\xBB"});
    EXPECT_EQ(lines_of(cut), (Lines{"\xEF\xBB"}));
}

TEST(CommandLineInput, UnicodeSavedAsUtf16IsARefusalNotText)
{
    // As Notepad's "Unicode" and PowerShell's > write it, in pieces too.
    for (const std::deque<std::string>& pieces : {std::deque<std::string>{std::string("\xFF\xFE"
                                                                                      "1\0\n\0",
                                                                                      6)},
                                                  {"\xFF", std::string("\xFE"
                                                                       "1\0",
                                                                       3)},
                                                  {std::string("\xFE\xFF\0"
                                                               "1",
                                                               4)}}) {
        ScriptedInput in(pieces);
        EXPECT_EQ(lines_of(in), Lines{});
        EXPECT_EQ(in.error(), "it is UTF-16, not UTF-8");
    }
    // A lone 0xFF at the end is the input's own.
    ScriptedInput cut({"\xFF"});
    EXPECT_EQ(lines_of(cut), (Lines{"\xFF"}));
}

TEST(CommandLineInput, AReadErrorEndsTheLinesAndStays)
{
    ScriptedInput in({"1\n2", "!", "3\n"});
    EXPECT_EQ(lines_of(in), (Lines{"1"}));
    EXPECT_EQ(in.error(), "Input/output error");
    EXPECT_EQ(in.line(), std::nullopt);
    EXPECT_EQ(in.some(), std::nullopt);
}

TEST(CommandLineInput, ReadingGoesOnAfterAnEndAsATerminalDoes)
{
    ScriptedInput in({"1\n", "", "2\n"});
    EXPECT_EQ(lines_of(in), (Lines{"1"}));
    EXPECT_EQ(lines_of(in), (Lines{"2"}));
}

TEST(CommandLineInput, SomeGivesWhatHasArrivedWithoutTheMark)
{
    ScriptedInput in({"\xEF\xBB\xBF"
                      "ab",
                      "c\nd"});
    EXPECT_EQ(in.some(), "ab");
    EXPECT_EQ(in.line(), "c");
    EXPECT_EQ(in.some(), "d");
    EXPECT_EQ(in.some(), std::nullopt);
}

// Takes writes until the one numbered fail_at (from 0), which fails.
class ScriptedOutput final : public Output {
public:
    explicit ScriptedOutput(int fail_at) : fail_at_(fail_at) {}
    std::vector<std::string> written;

private:
    std::string put(std::string_view text) override
    {
        if (static_cast<int>(written.size()) == fail_at_) {
            ++fail_at_;  // each attempt would be another call
            return "No space left on device";
        }
        written.emplace_back(text);
        return {};
    }

    int fail_at_;
};

TEST(CommandLineOutput, NothingIsWrittenAfterTheFirstFailure)
{
    ScriptedOutput out(1);
    EXPECT_TRUE(out.write("a", std::string("b"), std::string_view("c"), "\n"));
    EXPECT_FALSE(out.failed());
    EXPECT_FALSE(out.write("d\n"));
    EXPECT_FALSE(out.write("e\n"));
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.error(), "No space left on device");
    EXPECT_EQ(out.written, (std::vector<std::string>{"abc\n"}));
}

}  // namespace
