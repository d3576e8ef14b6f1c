/*
 * Checks that a font file opened by its path draws vertical text, that opening is refused when the
 * face lacks a required character, and that mid cuts UTF-8 text by characters. The two face tests
 * skip themselves unless IPA Mincho is installed at the fixed path. The mid cases come from a
 * table and need no font.
 */
#include "platform/surface.h"
#include "platform/utf8.h"
#include "platform/vertical_text.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace toeizan {
namespace {

const std::filesystem::path ipa_mincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";

TEST(FaceFile, OpensWithoutFontconfigAndDrawsTheColumn)
{
    if (!std::filesystem::exists(ipa_mincho))
        GTEST_SKIP() << "no " << ipa_mincho;
    std::string error;
    auto font = VerticalFont::open_face(ipa_mincho, 0, texts::all, &error);
    // Stops the test here, since font is dereferenced below.
    ASSERT_NE(font, nullptr) << error;
    EXPECT_EQ(font->face_file(), ipa_mincho);

    Surface display(256, 208, black);
    font->draw_column(display, 255, 0, texts::title, white, 34, 700, 0);
    int ink = 0;
    for (int y = 0; y < display.height(); ++y) {
        for (int x = 0; x < display.width(); ++x) {
            if (display.pixel(x, y) == black)
                continue;
            ++ink;
            // The column's right edge is 255 and its size 34, so ink may reach x 221 at the
            // furthest.
            EXPECT_GE(x, 255 - 34) << "ink left of the column at y " << y;
        }
    }
    // A blank surface would pass the loop above without checking anything.
    EXPECT_GT(ink, 0);
}

TEST(FaceFile, RefusesAFaceMissingAGlyphOfTheRequiredTexts)
{
    if (!std::filesystem::exists(ipa_mincho))
        GTEST_SKIP() << "no " << ipa_mincho;
    // A face is checked against the texts it is given, not a list of its own.
    const std::string_view required[] = {"灯影斬", "\U0001F3EE"};  // a red paper lantern, which IPA Mincho lacks
    std::string error;
    EXPECT_EQ(VerticalFont::open_face(ipa_mincho, 0, required, &error), nullptr);
    EXPECT_NE(error.find("U+1F3EE"), std::string::npos) << error;
    EXPECT_NE(error.find("fonts-ipafont-mincho"), std::string::npos) << error;
}

struct MidCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string_view text;
    // start counts from 1: in "a灯b", 2 and 2 give "灯b". A count beyond the end yields what is
    // left, as in failure_comment, where 14 gives 10.
    std::size_t start, count;
    std::string_view want;
};

class Mid : public ::testing::TestWithParam<MidCase> {};

TEST_P(Mid, CountsCharactersNotBytes)
{
    const auto& c = GetParam();
    EXPECT_EQ(mid(c.text, c.start, c.count), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Mid,
    ::testing::Values(MidCase{"failure_verdict", texts::verdicts, 1, 2, "失敗"},
                      MidCase{"success_verdict", texts::verdicts, 3, 2, "成功"},
                      MidCase{"success_comment", texts::comments, 1, 14, "「中々、良い筋をしておる。」"},
                      MidCase{"failure_comment", texts::comments, 15, 14, "「日々、精進じゃ。」"},
                      MidCase{"mixed_widths", "a灯b", 2, 2, "灯b"}, MidCase{"past_the_end", "灯影", 3, 2, ""}),
    [](const ::testing::TestParamInfo<MidCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toeizan
