#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The ways numoji writes a number in kanji, each a row of one table:
//   kanji    二千二十七, 十二万, 一千 (the window's numerals)
//   daiji    弐千弐拾七, 壱拾弐萬, 壱千 (contracts and cheques: every unit
//            with its digit, and 壱 弐 参 拾 萬, which a stroke cannot alter)
//   digits   二〇二七, 一二〇〇〇〇 (one kanji a digit, 〇 for zero)
//   grouped  2027, 12万, 1億2345万6789 (ASCII digits between 万, 億, 兆)
// Each is read back by from_kanji_numerals as the same number.
enum class Form { kanji, daiji, digits, grouped };

std::optional<Form> form_named(std::string_view name);

// The names, for a usage message: "kanji|daiji|digits|grouped".
std::string form_names();

// value below 10^15, written in the form. UTF-8.
std::string write_in_form(std::uint64_t value, Form form);

// One plain kanji digit (〇 to 九) a character of ASCII digits: 〇三 for "03".
std::string kanji_digit_by_digit(std::string_view ascii_digits);
