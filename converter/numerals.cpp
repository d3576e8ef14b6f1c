#include "numerals.h"

#include "kanji.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Character i of the table is the unit of group i (1 万, 2 億, 3 兆).
constexpr std::array<std::string_view, 3> unit_table{"万", "億", "兆"};

// 10^15: the formatter writes a value with fifteen significant digits, so
// every whole number below this comes out digit for digit, and the groups
// above 兆 are all zero.
constexpr std::uint64_t value_limit = 1'000'000'000'000'000;

constexpr std::string_view ideographic_space = "\u3000";

bool is_ascii_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    for (;;) {
        if (!s.empty() && is_ascii_space(s.front()))
            s.remove_prefix(1);
        else if (s.starts_with(ideographic_space))
            s.remove_prefix(ideographic_space.size());
        else
            break;
    }
    for (;;) {
        if (!s.empty() && is_ascii_space(s.back()))
            s.remove_suffix(1);
        else if (s.ends_with(ideographic_space))
            s.remove_suffix(ideographic_space.size());
        else
            break;
    }
    return s;
}

// The digit at the front of s, 0-9 or ０-９ (U+FF10..U+FF19, in UTF-8
// EF BC 90..99), removed from s; -1 for anything else.
int take_digit(std::string_view& s)
{
    if (!s.empty() && s.front() >= '0' && s.front() <= '9') {
        const int d = s.front() - '0';
        s.remove_prefix(1);
        return d;
    }
    if (s.size() >= 3 && s.starts_with("\xEF\xBC")) {
        const auto last = static_cast<unsigned char>(s[2]);
        if (last >= 0x90 && last <= 0x99) {
            s.remove_prefix(3);
            return last - 0x90;
        }
    }
    return -1;
}

}  // namespace

std::optional<std::string> to_kanji_numerals(std::string_view text)
{
    std::string_view rest = trim(text);

    // Only digits: the group count comes from the length, so any other
    // spelling of a number ("1e8") would lose its upper groups.
    std::uint64_t v = 0;
    std::size_t length = 0;
    while (!rest.empty()) {
        const int d = take_digit(rest);
        if (d < 0)
            return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(d);
        // Leading zeros keep v at 0, so it only grows; stopping here also
        // keeps it from overflowing.
        if (v >= value_limit)
            return std::nullopt;
        ++length;
    }
    if (length == 0)
        return std::nullopt;

    // floor(L / 4 + 0.9) - 1 is ceil(L / 4) - 1 for L >= 1. Leading zeros can
    // make more groups than there are units; below the value limit those
    // groups are zero and would write nothing, so they are not formed.
    const std::size_t g = std::min((length + 3) / 4 - 1, unit_table.size());

    std::string out;
    for (std::size_t i = 0; i <= g; ++i) {
        // Exact: v < 10^15 < 2^53.
        std::string s = kanji_cnv(static_cast<double>(v), i == 0);
        if (i > 0 && !s.empty())
            s += unit_table[i - 1];
        out.insert(0, s);
        v /= 10000;
    }
    return out;
}
