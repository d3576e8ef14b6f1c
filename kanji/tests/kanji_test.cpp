#include "kanji.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    double value;
    bool zero_flag;
    const char* expected;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.value << (c.zero_flag ? " (lowest group)" : " (upper group)");
}

class KanjiCnv : public testing::TestWithParam<Case> {};

TEST_P(KanjiCnv, WritesTheLowestFourDigits)
{
    const Case& c = GetParam();
    EXPECT_EQ(kanji_cnv(c.value, c.zero_flag), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, KanjiCnv, testing::Values(
    // Zero is 零 only in the lowest group.
    Case{0, true, "零"},
    Case{0, false, ""},
    // Every digit in the ones.
    Case{1, true, "一"}, Case{2, true, "二"}, Case{3, true, "三"},
    Case{4, true, "四"}, Case{5, true, "五"}, Case{6, true, "六"},
    Case{7, true, "七"}, Case{8, true, "八"}, Case{9, true, "九"},
    // 1 in each place: unsaid before 十 and 百, written before 千.
    Case{10, true, "十"}, Case{100, true, "百"}, Case{1000, true, "一千"},
    Case{11, true, "十一"}, Case{110, true, "百十"}, Case{1111, true, "一千百十一"},
    // Other digits keep their digit in every place.
    Case{20, true, "二十"}, Case{300, true, "三百"}, Case{4000, true, "四千"},
    Case{101, true, "百一"}, Case{255, true, "二百五十五"},
    Case{2345, true, "二千三百四十五"}, Case{9999, true, "九千九百九十九"},
    Case{1001, false, "一千一"}, Case{5, false, "五"},
    // Only the lowest four digits count; an all-zero tail of a positive value
    // is empty even in the lowest group.
    Case{10000, true, ""}, Case{12345, true, "二千三百四十五"},
    Case{100000000, false, ""}, Case{999999999999999, false, "九千九百九十九"},
    Case{123456780000000, false, ""}));
// clang-format on

TEST(NumojiCnv, AlwaysWritesZero)
{
    EXPECT_EQ(numoji_cnv(0), "零");
    EXPECT_EQ(numoji_cnv(1), "一");
    EXPECT_EQ(numoji_cnv(3), "三");
    EXPECT_EQ(numoji_cnv(255), "二百五十五");
    EXPECT_EQ(numoji_cnv(32767), "二千七百六十七");
}

}  // namespace
