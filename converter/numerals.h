#pragma once

#include <optional>
#include <string>
#include <string_view>

// A whole number typed as digits (ASCII or full-width), written in kanji
// numerals with the large units 万, 億 and 兆; UTF-8 in and out. White space
// around the number is ignored. Anything else, and values of 10^15 and up,
// give std::nullopt.
std::optional<std::string> to_kanji_numerals(std::string_view text);

// What the converter shows in place of numerals for a refused text; short
// enough to fit the output box without its scroll bar.
inline constexpr std::string_view refusal_text = "15桁までの数字";
