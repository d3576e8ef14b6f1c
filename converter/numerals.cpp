#include "numerals.h"

#include "kanji.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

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

enum class Kind { digit, small_unit, large_unit };

struct Numeral {
    std::string_view spelling;
    Kind kind;
    std::uint64_t value;  // the digit, or the unit's place
    // For 廿 and 卅: the digit they carry before their 十, so that none may
    // stand before them.
    std::uint64_t carried = 0;
};

constexpr std::uint64_t man = 10'000;

// The characters read as numerals; ASCII and full-width digits are read by
// take_digit. ○ (a circle) is the input method's common slip for 〇.
constexpr std::array<Numeral, 43> numeral_table{{
    {"〇", Kind::digit, 0},
    {"○", Kind::digit, 0},
    {"零", Kind::digit, 0},
    {"一", Kind::digit, 1},
    {"壱", Kind::digit, 1},
    {"壹", Kind::digit, 1},
    {"弌", Kind::digit, 1},
    {"二", Kind::digit, 2},
    {"弐", Kind::digit, 2},
    {"貳", Kind::digit, 2},
    {"弍", Kind::digit, 2},
    {"三", Kind::digit, 3},
    {"参", Kind::digit, 3},
    {"參", Kind::digit, 3},
    {"弎", Kind::digit, 3},
    {"四", Kind::digit, 4},
    {"肆", Kind::digit, 4},
    {"五", Kind::digit, 5},
    {"伍", Kind::digit, 5},
    {"六", Kind::digit, 6},
    {"陸", Kind::digit, 6},
    {"七", Kind::digit, 7},
    {"柒", Kind::digit, 7},
    {"漆", Kind::digit, 7},
    {"八", Kind::digit, 8},
    {"捌", Kind::digit, 8},
    {"九", Kind::digit, 9},
    {"玖", Kind::digit, 9},
    {"十", Kind::small_unit, 10},
    {"拾", Kind::small_unit, 10},
    {"什", Kind::small_unit, 10},
    {"廿", Kind::small_unit, 10, 2},
    {"卅", Kind::small_unit, 10, 3},
    {"百", Kind::small_unit, 100},
    {"佰", Kind::small_unit, 100},
    {"陌", Kind::small_unit, 100},
    {"千", Kind::small_unit, 1000},
    {"仟", Kind::small_unit, 1000},
    {"阡", Kind::small_unit, 1000},
    {"万", Kind::large_unit, man},
    {"萬", Kind::large_unit, man},
    {"億", Kind::large_unit, man* man},
    {"兆", Kind::large_unit, man* man* man},
}};

std::optional<Numeral> take_numeral(std::string_view& s)
{
    const std::string_view before = s;
    if (const int d = take_digit(s); d >= 0)
        return Numeral{before.substr(0, before.size() - s.size()), Kind::digit, static_cast<std::uint64_t>(d)};
    for (const Numeral& n : numeral_table) {
        if (s.starts_with(n.spelling)) {
            s.remove_prefix(n.spelling.size());
            return n;
        }
    }
    return std::nullopt;
}

std::string quoted(std::string_view spelling)
{
    return "「" + std::string(spelling) + "」";
}

// Why the character at the front of s is no numeral.
std::string other_character(std::string_view s)
{
    const std::size_t n = utf8_length(s);
    if (n == 0) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(s.front()));
        return std::string("UTF-8 でないバイト ") + byte + " があります / a byte " + byte + " that is not UTF-8";
    }
    const std::string_view c = s.substr(0, n);
    if ((n == 1 && is_ascii_space(c.front())) || c == ideographic_space)
        return "数の中に空白があります / white space inside the number";
    if (n == 1 && (static_cast<unsigned char>(c.front()) < 0x20 || c.front() == 0x7F)) {
        char code[8];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.front()));
        return std::string("制御文字 ") + code + " があります / a control character " + code;
    }
    return quoted(c) + "は数字でも位でもありません / " + quoted(c) + " is neither a numeral nor a unit";
}

NumberReading refused(std::string why)
{
    return {std::nullopt, std::move(why)};
}

// Digits are gathered up to this, past every value that is accepted, so
// that a long run cannot overflow.
constexpr std::uint64_t run_cap = value_limit * 10;

}  // namespace

std::size_t utf8_length(std::string_view s)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto follows = [&](std::size_t n) {
        if (s.size() < n)
            return false;
        for (std::size_t i = 1; i < n; ++i)
            if ((b(i) & 0xC0) != 0x80)
                return false;
        return true;
    };
    if (s.empty())
        return 0;
    if (b(0) < 0x80)
        return 1;
    // Overlong forms and surrogates are no characters either.
    if (b(0) >= 0xC2 && b(0) <= 0xDF && follows(2))
        return 2;
    if (b(0) >= 0xE0 && b(0) <= 0xEF && follows(3) && !(b(0) == 0xE0 && b(1) < 0xA0) && !(b(0) == 0xED && b(1) >= 0xA0))
        return 3;
    if (b(0) >= 0xF0 && b(0) <= 0xF4 && follows(4) && !(b(0) == 0xF0 && b(1) < 0x90) && !(b(0) == 0xF4 && b(1) >= 0x90))
        return 4;
    return 0;
}

NumberReading from_kanji_numerals(std::string_view text)
{
    std::string_view rest = trim(text);
    if (rest.empty())
        return refused("数がありません / no number");

    // The number is read group by group: each run of numerals up to 万, 億 or
    // 兆 (or the end) is a group of 0 to 9999, built from 千, 百 and 十 and
    // the digits after the last of them.
    std::uint64_t total = 0;
    std::uint64_t group = 0;
    bool group_started = false;
    // The digits read since the last unit, and how many.
    std::uint64_t run = 0;
    std::size_t run_length = 0;
    // The last unit of each kind so far, for order and repeats.
    std::optional<Numeral> last_small;
    std::optional<Numeral> last_large;

    // Digits after a unit must stay below its place.
    const auto close_run = [&]() -> std::optional<std::string> {
        if (run_length > 0 && last_small && run >= last_small->value)
            return quoted(last_small->spelling) + "の後の数が大きすぎます / the number after " +
                   std::string(last_small->spelling) + " is too large";
        group += run;
        return std::nullopt;
    };

    while (!rest.empty()) {
        const std::optional<Numeral> n = take_numeral(rest);
        if (!n)
            return refused(other_character(rest));
        if (n->kind == Kind::digit) {
            run = std::min(run * 10 + n->value, run_cap);
            ++run_length;
            group_started = true;
            continue;
        }
        const std::optional<Numeral>& last = n->kind == Kind::small_unit ? last_small : last_large;
        if (last && last->value == n->value)
            return refused(quoted(n->spelling) + "が二度あります / " + std::string(n->spelling) + " twice");
        if (last && last->value < n->value)
            return refused(quoted(n->spelling) + "が" + quoted(last->spelling) + "の後にあります / " +
                           std::string(n->spelling) + " after " + std::string(last->spelling) +
                           " (units go from large to small)");
        if (n->kind == Kind::small_unit) {
            if (run_length > 0 && (run == 0 || run > 9))
                return refused(quoted(n->spelling) + "の前は一から九の一桁です / " + std::string(n->spelling) +
                               " takes one digit, 1 to 9, before it");
            if (n->carried > 0 && run_length > 0)
                return refused(quoted(n->spelling) + "の前に数字は置けません / " + std::string(n->spelling) +
                               " takes no digit before it");
            const std::uint64_t count = n->carried > 0 ? n->carried : run_length > 0 ? run : 1;
            group += count * n->value;
            run = 0;
            run_length = 0;
            last_small = n;
            group_started = true;
            continue;
        }
        if (!group_started)
            return refused(quoted(n->spelling) + "の前に数がありません / nothing before " + std::string(n->spelling));
        if (auto why = close_run())
            return refused(std::move(*why));
        if (group == 0 || group >= man)
            return refused(quoted(n->spelling) + "の前は一から九九九九までです / " + std::string(n->spelling) +
                           " takes 1 to 9999 before it");
        total += group * n->value;
        group = 0;
        group_started = false;
        run = 0;
        run_length = 0;
        last_small.reset();
        last_large = n;
    }
    if (auto why = close_run())
        return refused(std::move(*why));
    // Bare digits have no groups; after a large unit the last group is one.
    if (last_large && group >= man)
        return refused(quoted(last_large->spelling) + "の後の数が大きすぎます / the number after " +
                       std::string(last_large->spelling) + " is too large");
    total += group;
    if (total >= value_limit)
        return refused("10^15 以上です（15桁まで） / 10^15 or more (15 digits at most)");
    return {total, {}};
}

namespace {

// The value and the number of digits, leading zeros counted.
std::optional<std::pair<std::uint64_t, std::size_t>> digits_and_length(std::string_view text)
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
    return std::pair{v, length};
}

}  // namespace

std::optional<std::uint64_t> read_digits(std::string_view text)
{
    if (const auto read = digits_and_length(text))
        return read->first;
    return std::nullopt;
}

std::optional<std::string> to_kanji_numerals(std::string_view text)
{
    const auto read = digits_and_length(text);
    if (!read)
        return std::nullopt;
    auto [v, length] = *read;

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

Conversion convert_numerals(std::string_view text)
{
    // Digits first: a plain number is written in kanji exactly as before.
    if (std::optional<std::string> numerals = to_kanji_numerals(text))
        return {std::move(numerals), {}};
    NumberReading reading = from_kanji_numerals(text);
    if (reading.value)
        return {std::to_string(*reading.value), {}};
    return {std::nullopt, std::move(reading.refusal)};
}

std::string text2_for(std::string_view text1)
{
    const Conversion c = convert_numerals(text1);
    return c.text ? *c.text : c.refusal.substr(0, c.refusal.find(" / "));
}
