#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The length of the UTF-8 sequence at the front of s, 0 if it is not one
// (overlong forms and surrogates are none either).
std::size_t utf8_length(std::string_view s);

// The code point of the n-byte UTF-8 sequence at the front of s, n being
// what utf8_length gave for it.
char32_t code_point(std::string_view s, std::size_t n);

// A whole number typed as digits (ASCII or full-width), written in kanji
// numerals with the large units 万, 億 and 兆; UTF-8 in and out. White space
// around the number (Unicode's, no-break and ideographic spaces among it) is
// ignored. Anything else, and values of 10^15 and up, give std::nullopt.
std::optional<std::string> to_kanji_numerals(std::string_view text);

// The value of such a number of digits and how many digits it has, leading
// zeros counted, white space around it ignored; std::nullopt as for
// to_kanji_numerals.
struct DigitsRead {
    std::uint64_t value;
    std::size_t length;
};
std::optional<DigitsRead> read_digits(std::string_view text);

// A number read from kanji numerals, or why the text is not one.
struct NumberReading {
    std::optional<std::uint64_t> value;
    // When there is no value: "日本語 / English", one line.
    std::string refusal;
};

// The number a text of kanji numerals stands for, UTF-8 in. Where usage
// differs, these are the rules:
//   - 十, 百 and 千 alone count one of their place; 一 before them is
//     allowed (千百十一 = 一千一百一十一 = 1111). 万, 億 and 兆 need a number
//     before them: 万 alone is refused, 一万 is 10000.
//   - Before 十, 百 or 千 stands one digit, 1 to 9 (二十, 2十); before 万, 億
//     or 兆 a number of 1 to 9999, itself written with 千, 百 and 十 or in
//     digits (2345万, 二千三百四十五万, 二三四五万).
//   - Units go from large to small, each at most once: 一万二億, 万万, 千千,
//     十十 and 百千 are refused.
//   - Digits after a unit fill the places below it (3千430 = 3430, 一億〇一 =
//     100000001); a number that reaches the unit's own place is refused
//     (千1000, 十二三, 一万12345).
//   - Digits without any unit are read place by place, 〇 or 零 as zero,
//     with no limit on their count: 二〇二〇 = 2020, 一〇〇 = 100.
//   - Digits are kanji (〇 零 一 二 三 四 五 六 七 八 九), ASCII or
//     full-width, mixed at will (２億３４５６万７８９０ = 234567890). ○, the
//     input method's slip for 〇, is read as 〇 (二○二○ = 2020).
//   - The formal and old numerals are read as their plain forms: 壱 壹 弌
//     (1), 弐 貳 弍 (2), 参 參 弎 (3), 肆 (4), 伍 (5), 陸 (6), 柒 漆 (7), 捌
//     (8), 玖 (9), 拾 什 (十), 佰 陌 (百), 仟 阡 (千), 萬 (万). 廿 and 卅
//     are 二十 and 三十 and take no digit before them (廿五日 = 25日).
//   - White space around the number is ignored; anything else is refused:
//     white space inside, signs, decimal points, digit-group commas
//     (1,000), and every other character.
//   - Values of 10^15 and up are refused, as by to_kanji_numerals.
NumberReading from_kanji_numerals(std::string_view text);

// What numoji makes of a text: kanji numerals for digits (as
// to_kanji_numerals), plain ASCII digits for kanji numerals (as
// from_kanji_numerals), or why neither.
struct Conversion {
    std::optional<std::string> text;
    std::string refusal;  // "日本語 / English" when there is no text
};
Conversion convert_numerals(std::string_view text);

// What the windows and the page show for a paste longer than their input
// box takes (1,000 characters): refused whole, never cut to fit.
inline constexpr std::string_view length_refusal = "1000文字までです";

// text without the white space around it, ASCII or any other of Unicode's.
std::string_view trim_white_space(std::string_view text);

// The output box's text for the input box's: the conversion, or the
// refusal's Japanese half (the windows and the page speak Japanese only).
std::string text2_for(std::string_view text1);

// text as it may go onto a terminal: a byte that is not UTF-8, a control,
// invisible or combining character and white space other than the ASCII
// space named in angle brackets (<0xFF>, <U+200B>), the rest as it is.
std::string printable(std::string_view text);
