/*
 * Checks that a number written in each of the four forms comes out as expected and is read back as
 * the same number. A table pins the exact text for chosen values, then random values go through
 * write_in_form and from_kanji_numerals, with the kanji form also held against to_kanji_numerals.
 * The names of the forms are checked last.
 */
#include "forms.h"
#include "numerals.h"
#include "random_numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

namespace {

// The order counts: index f here picks the expected text at the same index in Written::forms, so
// both must change together.
constexpr std::array<Form, 4> every_form{Form::kanji, Form::daiji, Form::digits, Form::grouped};

struct Written {
    const char* name;
    std::uint64_t value;
    // kanji, daiji, digits, grouped
    std::array<std::string, 4> forms;
};

// gtest finds PrintTo by argument-dependent lookup and uses it for the parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const Written& c, std::ostream* os)
{
    *os << c.name;
}

class Forms : public testing::TestWithParam<Written> {};

TEST_P(Forms, WriteTheNumberAndReadItBack)
{
    const Written& c = GetParam();
    for (std::size_t f = 0; f < every_form.size(); ++f) {
        EXPECT_EQ(write_in_form(c.value, every_form[f]), c.forms[f]) << c.name << ", form " << f;
        // The expected text is read, not the text just written, so a fault in writing does not
        // hide one in reading.
        const NumberReading back = from_kanji_numerals(c.forms[f]);
        EXPECT_EQ(back.value, std::optional<std::uint64_t>(c.value)) << c.forms[f] << ": " << back.refusal;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(EachForm, Forms, testing::Values(
    Written{"zero", 0, {"零", "零", "〇", "0"}},
    Written{"one", 1, {"一", "壱", "一", "1"}},
    Written{"ten", 10, {"十", "壱拾", "一〇", "10"}},
    Written{"a hundred and ten", 110, {"百十", "壱百壱拾", "一一〇", "110"}},
    Written{"a thousand", 1000, {"一千", "壱千", "一〇〇〇", "1000"}},
    Written{"a year", 2027, {"二千二十七", "弐千弐拾七", "二〇二七", "2027"}},
    Written{"3 and 4 to 9 in daiji", 3456789, {"三百四十五万六千七百八十九", "参百四拾五萬六千七百八拾九", "三四五六七八九", "345万6789"}},
    Written{"ten thousand", 10000, {"一万", "壱萬", "一〇〇〇〇", "1万"}},
    Written{"twelve 万", 120000, {"十二万", "壱拾弐萬", "一二〇〇〇〇", "12万"}},
    Written{"a zero group left out", 100000001, {"一億一", "壱億壱", "一〇〇〇〇〇〇〇一", "1億1"}},
    Written{"every group", 123456789, {"一億二千三百四十五万六千七百八十九", "壱億弐千参百四拾五萬六千七百八拾九",
                                       "一二三四五六七八九", "1億2345万6789"}},
    Written{"兆", 1000000000000, {"一兆", "壱兆", "一〇〇〇〇〇〇〇〇〇〇〇〇", "1兆"}},
    Written{"the largest", 999999999999999,
            {"九百九十九兆九千九百九十九億九千九百九十九万九千九百九十九",
             "九百九拾九兆九千九百九拾九億九千九百九拾九萬九千九百九拾九",
             "九九九九九九九九九九九九九九九", "999兆9999億9999万9999"}}));
// clang-format on

TEST(Forms, KanjiIsTheWindowsOwnAndEveryFormReadsBack)
{
    // A fixed seed: a failure repeats.
    std::mt19937_64 random(29);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t v = random_number(random);
        // to_kanji_numerals takes decimal digits as text and gives an optional: a refusal there is
        // an empty optional, which equals no string, and fails too.
        ASSERT_EQ(write_in_form(v, Form::kanji), to_kanji_numerals(std::to_string(v))) << v;
        for (const Form f : every_form) {
            const std::string written = write_in_form(v, f);
            const NumberReading back = from_kanji_numerals(written);
            ASSERT_EQ(back.value, std::optional<std::uint64_t>(v)) << written << ": " << back.refusal;
        }
    }
}

TEST(Forms, AreNamed)
{
    // Names are matched by case: "daiji" is found, "Kanji" is not.
    EXPECT_EQ(form_named("daiji"), Form::daiji);
    EXPECT_EQ(form_named("grouped"), Form::grouped);
    EXPECT_EQ(form_named("Kanji"), std::nullopt);
    EXPECT_EQ(form_names(), "kanji|daiji|digits|grouped");
}

}  // namespace
