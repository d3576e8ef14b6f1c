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

struct Range {
    char32_t first;
    char32_t last;
};

template <std::size_t N>
bool in(const std::array<Range, N>& ranges, char32_t c)
{
    return std::any_of(ranges.begin(), ranges.end(), [c](Range r) { return c >= r.first && c <= r.last; });
}

// Unicode's white space: a no-break or ideographic space pasted around a
// number is as empty as an ASCII one.
constexpr std::array<Range, 10> white_space{{{0x09, 0x0D},
                                             {0x20, 0x20},
                                             {0x85, 0x85},
                                             {0xA0, 0xA0},
                                             {0x1680, 0x1680},
                                             {0x2000, 0x200A},
                                             {0x2028, 0x2029},
                                             {0x202F, 0x202F},
                                             {0x205F, 0x205F},
                                             {0x3000, 0x3000}}};

// Characters that show nothing of their own, or change the text around them
// on a terminal (format characters, bidirectional controls, variation
// selectors, fillers), and private-use and non-characters, which show
// nothing certain: a message names them by code point.
constexpr std::array<Range, 30> invisible{
    {{0xAD, 0xAD},       {0x34F, 0x34F},     {0x600, 0x605},      {0x61C, 0x61C},     {0x6DD, 0x6DD},
     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},      {0x115F, 0x1160},   {0x17B4, 0x17B5},
     {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},    {0x2060, 0x206F},   {0x3164, 0x3164},
     {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},    {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
     {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
     {0xFDD0, 0xFDEF},   {0xE000, 0xF8FF},   {0xF0000, 0x10FFFF}, {0xFFFE, 0xFFFF},   {0x1FFFE, 0x1FFFF}}};

// Marks that join the character before them: shown alone they would sit
// on the message's quotation mark.
constexpr std::array<Range, 6> combining{
    {{0x300, 0x36F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0x3099, 0x309A}, {0xFE20, 0xFE2F}}};

// The white space at the front of s, 0 bytes if none.
std::size_t white_space_length(std::string_view s)
{
    const std::size_t n = utf8_length(s);
    return n > 0 && in(white_space, code_point(s, n)) ? n : 0;
}

// The white space at the back of s, 0 bytes if none.
std::size_t white_space_length_at_end(std::string_view s)
{
    for (std::size_t n = 1; n <= std::min<std::size_t>(4, s.size()); ++n) {
        const std::string_view last = s.substr(s.size() - n);
        if (utf8_length(last) == n)
            return white_space_length(last);
    }
    return 0;
}

}  // namespace

char32_t code_point(std::string_view s, std::size_t n)
{
    constexpr std::array<unsigned, 5> lead_bits{0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(s[0]) & lead_bits[n];
    for (std::size_t i = 1; i < n; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
    return c;
}

std::string_view trim_white_space(std::string_view text)
{
    while (const std::size_t n = white_space_length(text))
        text.remove_prefix(n);
    while (const std::size_t n = white_space_length_at_end(text))
        text.remove_suffix(n);
    return text;
}

namespace {

std::string code_name(char32_t c)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// How a character that must not go raw onto a terminal is named, or
// nothing for one that may.
enum class Unseen { no, control, invisible, combining };

Unseen unseen(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return Unseen::control;
    if (in(invisible, c))
        return Unseen::invisible;
    if (in(combining, c))
        return Unseen::combining;
    return Unseen::no;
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
    const char32_t c = code_point(s, n);
    if (in(white_space, c))
        return "数の中に空白があります / white space inside the number";
    const std::string name = code_name(c);
    switch (unseen(c)) {
    case Unseen::control:
        return "制御文字 " + name + " があります / a control character " + name;
    case Unseen::invisible:
        return "見えない文字 " + name + " があります / an invisible character " + name;
    case Unseen::combining:
        return "結合文字 " + name + " があります / a combining character " + name;
    case Unseen::no:
        break;
    }
    const std::string shown = quoted(s.substr(0, n));
    return shown + "は数字でも位でもありません / " + shown + " is neither a numeral nor a unit";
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
    std::string_view rest = trim_white_space(text);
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
    std::string_view rest = trim_white_space(text);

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

std::optional<DigitsRead> read_digits(std::string_view text)
{
    if (const auto read = digits_and_length(text))
        return DigitsRead{read->first, read->second};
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

std::string printable(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const std::size_t n = utf8_length(text);
        if (n == 0) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "<0x%02X>", static_cast<unsigned char>(text.front()));
            out += byte;
            text.remove_prefix(1);
            continue;
        }
        const char32_t c = code_point(text, n);
        if (unseen(c) != Unseen::no || (c != ' ' && in(white_space, c)))
            out += "<" + code_name(c) + ">";
        else
            out += text.substr(0, n);
        text.remove_prefix(n);
    }
    return out;
}
