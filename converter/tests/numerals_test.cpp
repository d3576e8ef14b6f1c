/*
 * Runs tables of inputs through to_kanji_numerals and compares the result with the expected UTF-8
 * numerals, or with an empty optional for a refusal. One parameterised test body serves all the
 * tables, so a new case is just another row in the table whose rule it checks.
 */
#include "numerals.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct Case {
    const char* name;
    // A std::string rather than a C string, so that an input can hold a NUL byte and keep its full
    // length.
    std::string input;
    std::optional<std::string> expected;  // nullopt: refused
};

// The name alone: it becomes part of the test's name in CTest, where raw
// inputs (control bytes, broken UTF-8, a thousand zeros) do not belong.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const std::nullopt_t refused = std::nullopt;

class ToKanjiNumerals : public testing::TestWithParam<Case> {};

TEST_P(ToKanjiNumerals, WritesTheNumberOrRefusesIt)
{
    const Case& c = GetParam();
    // PrintToString escapes control bytes, which keeps a failing input readable in the log.
    EXPECT_EQ(to_kanji_numerals(c.input), c.expected) << c.name << ", input " << testing::PrintToString(c.input);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(SingleGroup, ToKanjiNumerals, testing::Values(
    Case{"zero is 零", "0", "零"},
    Case{"one digit", "5", "五"},
    Case{"ten is 十 alone", "10", "十"},
    Case{"one thousand keeps its 一", "1000", "一千"},
    Case{"largest single group", "9999", "九千九百九十九"}));

// Four digits make a group, counted from the right: 110000 splits into 11 and 0000, giving 十一 with
// 万 and nothing for the zero group.
INSTANTIATE_TEST_SUITE_P(Groups, ToKanjiNumerals, testing::Values(
    Case{"ten thousand", "10000", "一万"},
    Case{"lowest group of one", "10001", "一万一"},
    Case{"upper group of several digits", "110000", "十一万"},
    Case{"largest below 億", "99999999", "九千九百九十九万九千九百九十九"},
    Case{"one 億", "100000000", "一億"},
    Case{"every digit", "123456789", "一億二千三百四十五万六千七百八十九"},
    Case{"largest below 兆", "999999999999",
         "九千九百九十九億九千九百九十九万九千九百九十九"},
    Case{"one 兆", "1000000000000", "一兆"},
    Case{"largest accepted", "999999999999999",
         "九百九十九兆九千九百九十九億九千九百九十九万九千九百九十九"}));

// A zero group must drop its unit as well: 1000000010000 splits into 1, 0000, 0001 and 0000, so
// neither 億 nor a 零 appears.
INSTANTIATE_TEST_SUITE_P(ZeroGroups, ToKanjiNumerals, testing::Values(
    Case{"zero 万 group between 億 and ones", "100000001", "一億一"},
    Case{"zero 億 group between 兆 and 万", "1000000010000", "一兆一万"},
    Case{"zero 万 and ones below 億", "1000100000000", "一兆一億"},
    Case{"all below 兆 zero", "500000000000000", "五百兆"},
    Case{"zero ones under 万", "20000", "二万"}));

// Groups are counted by length, zeros included. Eighteen digits would make five groups, capped at
// four because 兆 is the last unit. In 00000 the lowest group alone writes 零.
INSTANTIATE_TEST_SUITE_P(LeadingZeros, ToKanjiNumerals, testing::Values(
    Case{"two groups, the upper empty", "00005", "五"},
    Case{"all zeros over two groups", "00000", "零"},
    Case{"more groups than units", "000000000000000001", "一"},
    Case{"zeros before the largest accepted", "0000999999999999999",
         "九百九十九兆九千九百九十九億九千九百九十九万九千九百九十九"},
    Case{"many zeros", std::string(1000, '0') + "12", "十二"}));

INSTANTIATE_TEST_SUITE_P(FullWidthAndSpace, ToKanjiNumerals, testing::Values(
    Case{"full-width digits", "１２３４５", "一万二千三百四十五"},
    Case{"every full-width digit", "９８７６５４３２１０", "九十八億七千六百五十四万三千二百十"},
    Case{"mixed widths", "1０0０1", "一万一"},
    Case{"spaces around", "  12  ", "十二"},
    Case{"tab and newline around", "\t10000\n", "一万"},
    Case{"ideographic spaces around", "\u3000５\u3000", "五"}));

// One bad character refuses the whole text, even after good digits. The thirty-digit number is
// refused at its sixteenth digit, when the value passes 10^15, well before 64 bits could overflow.
// In the NUL case the literal is split so that \0 and 2 do not merge into one octal escape, and
// the length 3 keeps the bytes after the NUL.
INSTANTIATE_TEST_SUITE_P(Refused, ToKanjiNumerals, testing::Values(
    Case{"empty", "", refused},
    Case{"only spaces", "   ", refused},
    Case{"letters", "abc", refused},
    Case{"digits then letters", "12ab", refused},
    Case{"kanji numerals", "一万", refused},
    Case{"minus sign", "-5", refused},
    Case{"plus sign", "+5", refused},
    Case{"full-width minus", "－５", refused},
    Case{"exponent", "1e8", refused},
    Case{"exponent with upper groups", "12e4", refused},
    Case{"hex", "0x10", refused},
    Case{"decimal point", "1.5", refused},
    Case{"whole number with a point", "5.", refused},
    Case{"full-width decimal point", "５．０", refused},
    Case{"comma grouping", "1,000", refused},
    Case{"space inside", "1 000", refused},
    Case{"ideographic space inside", "1\u3000000", refused},
    Case{"10^15", "1000000000000000", refused},
    Case{"far beyond 64 bits", "123456789012345678901234567890", refused},
    Case{"10^15 in full-width", "１０００００００００００００００", refused},
    Case{"other script's digits", "\u0661\u0662", refused},
    Case{"cut-off full-width digit", "1\xEF\xBC", refused},
    Case{"invalid UTF-8", "1\xFF", refused},
    Case{"NUL inside", std::string("1\0" "2", 3), refused}));
// clang-format on

}  // namespace
