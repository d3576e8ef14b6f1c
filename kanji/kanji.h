#pragma once

#include <cstdint>
#include <string>

// Kanji numerals for the lowest four decimal digits of a value, in UTF-8.
// Zf marks the lowest group of a whole number: an all-zero group is then
// written 零 instead of the empty text.
std::string kanji_cnv(double Vl, bool Zf);

// The game's form for small counts: always as if Zf were set.
std::string numoji_cnv(std::int16_t Vl);
