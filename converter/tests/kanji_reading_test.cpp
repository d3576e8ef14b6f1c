/*
 * Checks reading numbers written in Japanese numerals, and converting whichever way the input
 * calls for. Tables of inputs go to from_kanji_numerals, which gives a value or a refusal that
 * says why in Japanese and English. Round trips then write numbers with to_kanji_numerals and read
 * them back, over chosen edges and random values from a fixed seed. Last come convert_numerals and
 * text2_for: the latter must give the converted text or, for a refused input, the Japanese half of
 * the reason.
 */
#include "numerals.h"
#include "random_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>

namespace {

struct Reading {
    const char* name;
    std::string input;
    std::uint64_t expected;
};

// Only the name goes into gtest's output for a parameter; the input and the reason for a refusal
// are added by the assertions themselves.
void PrintTo(const Reading& c, std::ostream* os)
{
    *os << c.name;
}

class FromKanjiNumerals : public testing::TestWithParam<Reading> {};

TEST_P(FromKanjiNumerals, ReadsTheNumber)
{
    const Reading& c = GetParam();
    const NumberReading got = from_kanji_numerals(c.input);
    EXPECT_EQ(got.value, std::optional<std::uint64_t>(c.expected))
        << c.name << ", input " << c.input << ", refused: " << got.refusal;
    // A value and a refusal exclude each other: a number that was read must leave the refusal
    // empty.
    EXPECT_TRUE(got.refusal.empty()) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AsNumojiWritesThem, FromKanjiNumerals, testing::Values(
    Reading{"zero is 零", "零", 0},
    Reading{"one", "一", 1},
    Reading{"ten is 十 alone", "十", 10},
    Reading{"eleven", "十一", 11},
    Reading{"twenty", "二十", 20},
    Reading{"hundred is 百 alone", "百", 100},
    Reading{"hundred and ten", "百十", 110},
    Reading{"thousand with its 一", "一千", 1000},
    Reading{"thousand, hundred, ten and one", "一千百十一", 1111},
    Reading{"ten thousand", "一万", 10000},
    Reading{"zero 万 group between 億 and ones", "一億一", 100000001},
    Reading{"every digit", "一億二千三百四十五万六千七百八十九", 123456789},
    Reading{"one 兆", "一兆", 1000000000000},
    Reading{"zero 億 group between 兆 and 万", "一兆一万", 1000000010000},
    Reading{"largest accepted", "九百九十九兆九千九百九十九億九千九百九十九万九千九百九十九", 999999999999999}));

// Spellings that to_kanji_numerals does not produce but the reader takes. With units, 一千一百一十一 is
// 1000 + 100 + 10 + 1. Without units, each character is a decimal place, so 二〇二〇 is 2020. The two
// mix: 二三四五万 is 2345 × 10000 = 23450000, and in 百〇五 the 〇 only fills the empty place of ten,
// giving 105.
INSTANTIATE_TEST_SUITE_P(UsageThatDiffers, FromKanjiNumerals, testing::Values(
    Reading{"千 without 一", "千", 1000},
    Reading{"十, 百 and 千 each with 一", "一千一百一十一", 1111},
    Reading{"十, 百 and 千 without 一", "千百十一", 1111},
    Reading{"千万 as one group before 万", "千万", 10000000},
    Reading{"十 before a large unit", "十億", 1000000000},
    Reading{"digits in kanji with 〇", "二〇二〇", 2020},
    Reading{"digits in kanji, 〇 after 一", "一〇〇", 100},
    Reading{"零 as a digit", "一零零", 100},
    Reading{"a digit string before a unit", "二三四五万", 23450000},
    Reading{"〇 filling a place after a unit", "百〇五", 105},
    Reading{"digits after 億 skipping 万", "一億〇一", 100000001},
    Reading{"a long string of kanji digits", "九九九九九九九九九九九九九九九", 999999999999999},
    Reading{"leading zeros", "〇〇〇七", 7}));

// ASCII, full-width and kanji digits are equal in a run, and a group before a large unit may
// itself hold small units: 2億3千430万 is 2 × 10^8 + (3000 + 430) × 10^4 = 234300000.
INSTANTIATE_TEST_SUITE_P(DigitsWithUnits, FromKanjiNumerals, testing::Values(
    Reading{"ASCII digits with units", "2億3千430万", 234300000},
    Reading{"full-width digits with units", "２億３４５６万７８９０", 234567890},
    Reading{"a digit before 十", "2十", 20},
    Reading{"ASCII and kanji digits in one run", "1二3", 123},
    Reading{"plain ASCII digits", "123456", 123456},
    Reading{"digits after 万 with a leading zero", "1万0001", 10001}));

// Variant characters read as their everyday forms: 弌萬弍阡弎陌 is 10000 + 2000 + 300 = 12300. 廿 and 卅
// carry their own digit, so 廿五 is 20 + 5, and they stand in the place of 十: 百廿 is 120.
INSTANTIATE_TEST_SUITE_P(FormalNumerals, FromKanjiNumerals, testing::Values(
    Reading{"壱 弐 参 and 拾", "参拾弐", 32},
    Reading{"萬 for 万", "壱萬", 10000},
    Reading{"a cheque's amount", "壱百弐拾参萬四千五百", 1234500},
    Reading{"old 1, 2 and 3", "壹萬貳仟參佰", 12300},
    Reading{"the other old 1, 2 and 3", "弌萬弍阡弎陌", 12300},
    Reading{"formal 4 to 9", "肆伍陸柒捌玖", 456789},
    Reading{"漆 for 7", "漆拾", 70},
    Reading{"什 for 十", "玖什", 90},
    Reading{"廿 is 二十", "廿五", 25},
    Reading{"卅 is 三十", "卅", 30},
    Reading{"廿 after 百", "百廿", 120},
    Reading{"○ for 〇", "二○二○", 2020}));

// White space is dropped at the ends only, the ideographic space included; between numerals it is
// refused, as the Refused suite below checks.
INSTANTIATE_TEST_SUITE_P(WhiteSpace, FromKanjiNumerals, testing::Values(
    Reading{"spaces around", "  十二  ", 12},
    Reading{"tab and newline around", "\t一万\r\n", 10000},
    Reading{"ideographic spaces around", "\u3000五\u3000", 5}));

struct Refusal {
    const char* name;
    std::string input;
    std::string reason;  // a part of the refusal that says why
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedReadings : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedReadings, SayWhy)
{
    const Refusal& c = GetParam();
    const NumberReading got = from_kanji_numerals(c.input);
    EXPECT_EQ(got.value, std::nullopt) << c.name << ", read " << got.value.value_or(0);
    // Only a part of the refusal is looked for, so its other wording may change without touching
    // the table.
    EXPECT_NE(got.refusal.find(c.reason), std::string::npos) << c.name << ": " << got.refusal;
    // One line of Japanese, then the same in English.
    EXPECT_NE(got.refusal.find(" / "), std::string::npos) << c.name << ": " << got.refusal;
    // A line break would spoil a message that is meant to be a single line, even where the input
    // itself holds control characters.
    EXPECT_EQ(got.refusal.find('\n'), std::string::npos) << c.name << ": " << got.refusal;
}

// The first problem from the left decides the reason: 万万 has nothing before its first 万, while 一万万
// gets as far as a repeated unit. What follows a unit must be smaller than it, so 1000 after 千, 23
// after 十 and 12345 after 万 are too large. 千兆 is 1000 × 10^12 = 10^15, the first number past the
// limit. Sixty nines would overflow 64 bits and must be refused, not wrapped. The zero byte is
// added as a char, since a plain literal would end there.
INSTANTIATE_TEST_SUITE_P(Refused, RefusedReadings, testing::Values(
    Refusal{"empty", "", "no number"},
    Refusal{"only white space", " \u3000 ", "no number"},
    Refusal{"units out of order", "一万二億", "億 after 万"},
    Refusal{"small units out of order", "百千", "千 after 百"},
    Refusal{"万万, read from the left", "万万", "nothing before 万"},
    Refusal{"万 twice", "一万万", "万 twice"},
    Refusal{"万 twice, each with a number", "一万二万", "万 twice"},
    Refusal{"千 twice", "千千", "千 twice"},
    Refusal{"十 twice", "十十", "十 twice"},
    Refusal{"萬 after 万 is the same unit twice", "一万二萬", "萬 twice"},
    Refusal{"万 alone", "万", "nothing before 万"},
    Refusal{"億 alone", "億", "nothing before 億"},
    Refusal{"兆 alone", "兆", "nothing before 兆"},
    Refusal{"万 right after 億", "一億万", "nothing before 万"},
    Refusal{"two digits before 十", "一二十", "十 takes one digit"},
    Refusal{"zero before 百", "〇百", "百 takes one digit"},
    Refusal{"zero before 万", "〇万", "万 takes 1 to 9999"},
    Refusal{"five digits before 万", "12345万", "万 takes 1 to 9999"},
    Refusal{"digits reaching the place of 千", "千1000", "after 千 is too large"},
    Refusal{"two digits after 十", "十二三", "after 十 is too large"},
    Refusal{"five digits after 万", "一万12345", "after 万 is too large"},
    Refusal{"10^15 in units", "千兆", "10^15 or more"},
    Refusal{"10^15 in kanji digits", "一〇〇〇〇〇〇〇〇〇〇〇〇〇〇〇", "10^15 or more"},
    Refusal{"far beyond 64 bits", std::string(60, '9') , "10^15 or more"},
    Refusal{"a space inside", "一 万", "white space inside"},
    Refusal{"an ideographic space inside", "一\u3000万", "white space inside"},
    Refusal{"a sign", "-五", "「-」 is neither"},
    Refusal{"digit-group commas", "1,000", "「,」 is neither"},
    Refusal{"a decimal point", "1.5万", "「.」 is neither"},
    Refusal{"another character", "二十歳", "「歳」 is neither"},
    Refusal{"a numeral of another script", "Ⅳ", "「Ⅳ」 is neither"},
    Refusal{"a digit before 廿", "二廿", "廿 takes no digit"},
    Refusal{"廿 and 十 are the same unit", "廿十", "十 twice"},
    Refusal{"a control character", std::string("一") + '\0' + "二", "control character U+0000"},
    Refusal{"invalid UTF-8", "一\xFF", "byte 0xFF"},
    Refusal{"a kanji cut off", "一\xE4\xB8", "byte 0xE4"}));
// clang-format on

// Every number numoji writes reads back as that number.
void expect_round_trip(std::uint64_t v)
{
    const std::optional<std::string> kanji = to_kanji_numerals(std::to_string(v));
    // ASSERT_TRUE leaves this function when nothing was written, so that the optional is not
    // dereferenced empty below. It does not end the test that called it.
    ASSERT_TRUE(kanji) << v;
    const NumberReading back = from_kanji_numerals(*kanji);
    EXPECT_EQ(back.value, std::optional<std::uint64_t>(v)) << v << " written " << *kanji << ": " << back.refusal;
}

TEST(RoundTrip, EdgeValuesReadBack)
{
    // Each place alone and together, zero groups between units, the largest.
    // clang-format off
    const std::uint64_t values[] = {
        0, 1, 9, 10, 11, 19, 100, 101, 110, 999, 1000, 1001, 1010, 1100, 1111, 9999,
        10000, 10001, 10010, 99999999, 100000000, 100000001, 100010000,
        1000000000000, 1000000000001, 1000100000000, 1000000010000, 999999999999999};
    // clang-format on
    for (const std::uint64_t v : values)
        expect_round_trip(v);
}

TEST(RoundTrip, RandomValuesBelowTheLimitReadBack)
{
    // A fixed seed: a failure repeats.
    std::mt19937_64 random(24);
    for (int i = 0; i < 20000; ++i) {
        expect_round_trip(random_number(random));
        // A failed assertion in expect_round_trip returns from the helper only, so the loop asks
        // for failures itself and stops at the first bad value instead of reporting thousands.
        if (testing::Test::HasFailure())
            return;
    }
}

struct Converted {
    const char* name;
    std::string input;
    std::optional<std::string> expected;  // nullopt: refused
};

void PrintTo(const Converted& c, std::ostream* os)
{
    *os << c.name;
}

class ConvertNumerals : public testing::TestWithParam<Converted> {};

TEST_P(ConvertNumerals, GoesTheOtherWay)
{
    const Converted& c = GetParam();
    // The input alone chooses the direction: plain digits, full-width ones too, become kanji, and
    // anything with kanji numerals becomes digits. So 2億3千430万 gives 234300000, though it also
    // holds digits.
    const Conversion got = convert_numerals(c.input);
    EXPECT_EQ(got.text, c.expected) << c.name << ": " << got.refusal;
    // The refusal is empty exactly when there is a text, so callers may test either one.
    EXPECT_EQ(got.refusal.empty(), c.expected.has_value()) << c.name << ": " << got.refusal;
    // The windows show the reason's Japanese half.
    EXPECT_EQ(text2_for(c.input), c.expected.value_or(got.refusal.substr(0, got.refusal.find(" / ")))) << c.name;
    if (!c.expected) {
        // The separator and the English half must both be cut off, so no slash is left in what is
        // shown.
        EXPECT_EQ(text2_for(c.input).find('/'), std::string::npos) << c.name;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BothWays, ConvertNumerals, testing::Values(
    Converted{"digits give kanji", "123456789", "一億二千三百四十五万六千七百八十九"},
    Converted{"full-width digits give kanji", "１０００１", "一万一"},
    Converted{"zero in digits gives 零", "0", "零"},
    Converted{"leading zeros give kanji as before", "00005", "五"},
    Converted{"kanji give digits", "一億二千三百四十五万六千七百八十九", "123456789"},
    Converted{"零 gives 0", "零", "0"},
    Converted{"kanji digits give digits", "二〇二〇", "2020"},
    Converted{"digits with units give digits", "2億3千430万", "234300000"},
    Converted{"kanji with spaces around", " 一万 ", "10000"},
    Converted{"empty is refused", "", std::nullopt},
    Converted{"letters are refused", "12ab", std::nullopt},
    Converted{"10^15 in digits is refused", "1000000000000000", std::nullopt},
    Converted{"10^15 in kanji is refused", "千兆", std::nullopt},
    Converted{"万 alone is refused", "万", std::nullopt}));
// clang-format on

TEST(ConvertNumerals, RefusedDigitsSayWhy)
{
    // 10^15 has sixteen digits, one more than the largest number accepted, so this refusal is
    // about size; the next names the character that is no numeral.
    EXPECT_NE(convert_numerals("1000000000000000").refusal.find("10^15"), std::string::npos);
    EXPECT_NE(convert_numerals("12e4").refusal.find("「e」"), std::string::npos);
}

TEST(ConvertNumerals, TheWindowsSayWhyInJapanese)
{
    // Whole strings are compared here, unlike the parts that RefusedReadings looks for: a change
    // of wording in the Japanese half must be made here as well.
    EXPECT_EQ(text2_for("万"), "「万」の前に数がありません");
    EXPECT_EQ(text2_for("1000000000000000"), "10^15 以上です（15桁まで）");
    EXPECT_EQ(text2_for("1e8"), "「e」は数字でも位でもありません");
    EXPECT_EQ(text2_for(""), "数がありません");
}

}  // namespace
