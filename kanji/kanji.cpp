#include "kanji.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace {

// Characters 1..9 are the digits, 10..12 the markers for tens, hundreds and
// thousands.
constexpr std::array<std::string_view, 12> digit_table{"一", "二", "三", "四", "五", "六",
                                                       "七", "八", "九", "十", "百", "千"};
constexpr std::string_view zero_char = "零";

}  // namespace

std::string kanji_cnv(double Vl, bool Zf)
{
    // Fifteen significant digits, as a plain number-to-text conversion writes
    // a double: every whole number below 10^15 comes out digit for digit.
    char text[32];
    int len = std::snprintf(text, sizeof text, "%.15g", Vl);
    std::string_view all(text, len > 0 ? static_cast<std::size_t>(len) : 0);

    std::string_view tail = all.size() > 4 ? all.substr(all.size() - 4) : all;
    while (!tail.empty() && tail.front() == ' ')
        tail.remove_prefix(1);
    const std::size_t n = tail.size();

    std::string result;
    if (!(Vl > 0) && Zf)
        result = zero_char;

    for (std::size_t i = 0; i < n; ++i) {
        const char c = tail[n - 1 - i];
        const int d = (c >= '0' && c <= '9') ? c - '0' : 0;
        if (d == 0)
            continue;
        if (i > 0)
            result.insert(0, digit_table[i + 8]);
        // A lone 1 before 十 and 百 is left unsaid; in the ones and the
        // thousands it is written (一, 一千).
        if (d > 1 || i == 0 || i == 3)
            result.insert(0, digit_table[d - 1]);
    }
    return result;
}

std::string numoji_cnv(std::int16_t Vl)
{
    return kanji_cnv(Vl, true);
}
