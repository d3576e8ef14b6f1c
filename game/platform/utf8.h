#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace toeizan {

// The code points of a UTF-8 text. Invalid bytes become U+FFFD each, so that
// a broken text shows as such.
std::vector<char32_t> decode_utf8(std::string_view s);

// Up to count characters of UTF-8 text from character position start
// (1-based), as a text function of the game's origin takes them.
std::string_view mid(std::string_view text, std::size_t start, std::size_t count);

}  // namespace toeizan
