#include "text_mode.h"

#include "not_numbers.h"
#include "numerals.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

constexpr char32_t no_character = 0xFFFFFFFF;

struct Char {
    char32_t code;
    std::size_t length;  // in bytes; 1 for a byte that is not UTF-8
};

Char char_at(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return {b, 1};
    const std::size_t n = utf8_length(s.substr(i));
    if (n == 0)
        return {no_character, 1};
    return {code_point(s.substr(i), n), n};
}

// The character that ends at i; a stray byte there is one of its own.
Char char_before(std::string_view s, std::size_t i)
{
    for (std::size_t k = 1; k <= 4 && k <= i; ++k) {
        if ((static_cast<unsigned char>(s[i - k]) & 0xC0) == 0x80)
            continue;
        const Char c = char_at(s, i - k);
        return c.length == k ? c : Char{no_character, 1};
    }
    return {no_character, 1};
}

// Full-width letters, digits and signs count as their ASCII forms: the ASCII
// character, or 0 for anything else (space included).
char ascii_form(char32_t c)
{
    if (c > 0x20 && c < 0x7F)
        return static_cast<char>(c);
    if (c >= 0xFF01 && c <= 0xFF5E)
        return static_cast<char>(c - 0xFEE0);
    return 0;
}

bool is_latin(char a)
{
    return (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z');
}

bool is_digit(char a)
{
    return a >= '0' && a <= '9';
}

constexpr char32_t circle = U'○';

enum class Numeral { none, digit, zero, unit };

// What a character is in a run of numerals; ○ is a zero only inside one.
Numeral numeral_class(char32_t c)
{
    switch (c) {
    case U'〇':
    case U'零':
    case U'0':
    case U'０':
        return Numeral::zero;
    case U'一':
    case U'壱':
    case U'壹':
    case U'弌':
    case U'二':
    case U'弐':
    case U'貳':
    case U'弍':
    case U'三':
    case U'参':
    case U'參':
    case U'弎':
    case U'四':
    case U'肆':
    case U'五':
    case U'伍':
    case U'六':
    case U'陸':
    case U'七':
    case U'柒':
    case U'漆':
    case U'八':
    case U'捌':
    case U'九':
    case U'玖':
        return Numeral::digit;
    case U'十':
    case U'拾':
    case U'什':
    case U'廿':
    case U'卅':
    case U'百':
    case U'佰':
    case U'陌':
    case U'千':
    case U'仟':
    case U'阡':
    case U'万':
    case U'萬':
    case U'億':
    case U'兆':
        return Numeral::unit;
    default:
        break;
    }
    if ((c >= U'1' && c <= U'9') || (c >= U'１' && c <= U'９'))
        return Numeral::digit;
    return Numeral::none;
}

// Whether the character E4..E9 xx yy (U+4000 to U+9FFF) is a numeral.
bool is_numeral_kanji(unsigned char b0, unsigned char b1, unsigned char b2)
{
    const char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (static_cast<char32_t>(b1 & 0x3F) << 6) | (b2 & 0x3F);
    return c >= 0x4000 && numeral_class(c) != Numeral::none;
}

// Signs that join the parts of a code (ABC-123-456, ISO 9001:2015, v2.1).
bool is_joiner(char a)
{
    return a == '-' || a == '.' || a == ':' || a == '/' || a == '_';
}

bool is_ascii_digit_form(char32_t c)
{
    return is_digit(ascii_form(c));
}

// A character no rule looks through: text may be cut into pieces converted
// apart where such characters stand on both sides.
bool is_plain(Char c)
{
    return c.code != no_character && c.code >= 0x80 && c.code != U'\u3000' && c.code != circle &&
           ascii_form(c.code) == 0 && numeral_class(c.code) == Numeral::none;
}

// How far past a run the rules look, in characters: as far as the longest
// word of the table, and one more.
constexpr std::size_t lookaround = 8;

constexpr bool table_within_lookaround()
{
    for (const std::string_view word : not_numbers) {
        std::size_t characters = 0;
        for (const char b : word)
            characters += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
        if (characters >= lookaround)
            return false;
    }
    return true;
}
static_assert(table_within_lookaround(), "a word of not_numbers.h is longer than the rules look");

// Text is held back until such a piece of plain text, or a newline, comes;
// past this it is cut anyway (no prose goes on so long without either),
// between numbers where it can, else at a character's edge.
constexpr std::size_t pending_limit = 1 << 20;
constexpr std::size_t backward_search = 4096;

// Where the text may be cut, so that what comes before converts as it would
// with the rest after it: after the last newline, or before the last of
// more than lookaround plain characters in a row; 0 for nowhere yet.
std::size_t safe_cut(std::string_view s)
{
    std::size_t cut = 0;
    if (const std::size_t nl = s.rfind('\n'); nl != std::string_view::npos)
        cut = nl + 1;
    std::size_t p = s.size();
    std::size_t run = 0;
    std::size_t last_of_run = 0;
    const std::size_t stop = s.size() > backward_search ? s.size() - backward_search : 0;
    while (p > std::max(stop, cut)) {
        const Char c = char_before(s, p);
        p -= c.length;
        if (!is_plain(c)) {
            run = 0;
            continue;
        }
        if (run++ == 0)
            last_of_run = p;
        if (run > lookaround)
            return last_of_run;
    }
    if (cut == 0 && s.size() > pending_limit) {
        // Data rather than prose (12345;12345;…): after a sign that no rule
        // reads across, if there is one near the end.
        for (p = s.size(); p > stop;) {
            const Char c = char_before(s, p);
            const char a = ascii_form(c.code);
            if (a != 0 && !is_latin(a) && !is_digit(a) && !is_joiner(a) && a != ',' && a != '@')
                return p;
            p -= c.length;
        }
        cut = s.size();
        while (cut > 0 && (static_cast<unsigned char>(s[cut - 1]) & 0xC0) == 0x80)
            --cut;
        cut = cut > 0 ? cut - 1 : s.size();
    }
    return cut;
}

std::string full_width_digits(std::string_view digits)
{
    std::string out;
    for (const char c : digits)
        out += std::string{'\xEF', '\xBC', static_cast<char>(0x90 + (c - '0'))};
    return out;
}

// Bytes of the table word's numerals, the run it must match whole.
std::size_t numeral_bytes(std::string_view word)
{
    std::size_t i = 0;
    while (i < word.size()) {
        const Char c = char_at(word, i);
        if (numeral_class(c.code) == Numeral::none)
            break;
        i += c.length;
    }
    return i;
}

bool is_table_word(std::string_view text, std::size_t run_start, std::size_t run_end)
{
    const std::string_view from_run = text.substr(run_start);
    return std::any_of(not_numbers.begin(), not_numbers.end(), [&](std::string_view word) {
        return from_run.starts_with(word) && numeral_bytes(word) == run_end - run_start;
    });
}

struct WordChar {
    char ascii;
    std::size_t start;   // in the text
    std::size_t length;  // in bytes
};

// Where a URL starts in the word (its scheme, or www.), or the word's end.
std::size_t url_start(const std::vector<WordChar>& w)
{
    const auto at = [&](std::size_t k) { return k < w.size() && w[k].length == 1 ? w[k].ascii : '\0'; };
    for (std::size_t k = 0; k < w.size(); ++k) {
        const bool word_start = k == 0 || !(is_latin(at(k - 1)) || is_digit(at(k - 1)));
        if (word_start && (at(k) | 0x20) == 'w' && (at(k + 1) | 0x20) == 'w' && (at(k + 2) | 0x20) == 'w' &&
            at(k + 3) == '.')
            return k;
        if (at(k) == ':' && at(k + 1) == '/' && at(k + 2) == '/') {
            std::size_t s = k;
            while (s > 0 && (is_latin(at(s - 1)) || is_digit(at(s - 1)) || at(s - 1) == '+' || at(s - 1) == '-' ||
                             at(s - 1) == '.'))
                --s;
            while (s < k && !is_latin(at(s)))
                ++s;
            if (s < k)
                return s;
        }
    }
    return w.size();
}

}  // namespace

TextConverter::TextConverter(TextOptions options) : options(options) {}

void TextConverter::feed(std::string_view chunk, std::string& out)
{
    pending.append(chunk);
    const std::size_t cut = safe_cut(pending);
    if (cut == 0)
        return;
    convert(std::string_view(pending).substr(0, cut), out);
    pending.erase(0, cut);
}

void TextConverter::finish(std::string& out)
{
    convert(pending, out);
    pending.clear();
}

std::vector<std::size_t> TextConverter::take_long_number_lines()
{
    return std::exchange(long_lines, {});
}

void TextConverter::count_lines(std::string_view text, std::size_t to)
{
    line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                text.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
    counted = to;
}

void TextConverter::note_long_number(std::string_view text, std::size_t at)
{
    count_lines(text, at);
    if (long_lines.empty() || long_lines.back() != line)
        long_lines.push_back(line);
}

void TextConverter::convert(std::string_view text, std::string& out)
{
    counted = 0;
    if (options.to_digits)
        to_digits(text, out);
    else
        to_kanji(text, out);
    count_lines(text, text.size());
    counted = 0;
}

void TextConverter::to_kanji(std::string_view s, std::string& out)
{
    const std::size_t n = s.size();
    std::vector<WordChar> w;
    std::size_t i = 0;
    while (i < n) {
        // Only ASCII graphic characters and full-width forms (EF BC .., EF BD
        // ..) make words; the rest is copied as it comes.
        std::size_t j = i;
        while (j < n) {
            const auto b = static_cast<unsigned char>(s[j]);
            if (b >= 0x80 ? b == 0xEF : b > 0x20 && b < 0x7F)
                break;
            ++j;
        }
        out.append(s, i, j - i);
        i = j;
        if (i == n)
            break;
        const Char c = char_at(s, i);
        if (ascii_form(c.code) == 0) {
            out.append(s, i, c.length);
            i += c.length;
            continue;
        }
        w.clear();
        std::size_t end = i;
        while (end < n) {
            const Char d = char_at(s, end);
            const char a = ascii_form(d.code);
            if (a == 0)
                break;
            w.push_back({a, end, d.length});
            end += d.length;
        }

        // An e-mail address is left whole.
        if (std::any_of(w.begin(), w.end(), [](const WordChar& x) { return x.ascii == '@'; })) {
            out.append(s, i, end - i);
            i = end;
            continue;
        }
        const bool latin_before = i >= 2 && s[i - 1] == ' ' && is_latin(ascii_form(char_before(s, i - 1).code));
        const bool latin_after = end + 1 < n && s[end] == ' ' && is_latin(ascii_form(char_at(s, end + 1).code));
        // A URL runs to the first character that is not ASCII.
        const std::size_t url = url_start(w);
        std::size_t url_end = url;
        while (url_end < w.size() && w[url_end].length == 1)
            ++url_end;
        const auto at = [&](std::size_t k) { return k < w.size() ? w[k].ascii : '\0'; };
        const auto alnum = [&](std::size_t k) { return is_latin(at(k)) || is_digit(at(k)); };
        // The code a run is part of: letters and digits joined by single
        // signs. A code with a Latin letter in it, or one space from a Latin
        // word, is a name or a part number, and none of its numbers is
        // converted. Codes do not overlap, so each is found once.
        std::size_t code_from = 0;
        std::size_t code_to = 0;
        bool code_is_name = false;

        std::size_t copied = i;
        for (std::size_t k = 0; k < w.size(); ++k) {
            if (!is_digit(w[k].ascii))
                continue;
            // Digits, with single commas or points between them.
            std::size_t m = k;
            std::string run;
            for (;;) {
                while (m < w.size() && is_digit(w[m].ascii))
                    run += w[m++].ascii;
                if ((at(m) == ',' || at(m) == '.') && is_digit(at(m + 1)))
                    run += w[m++].ascii;
                else
                    break;
            }
            if (k >= code_to) {
                code_from = k;
                while (code_from > 0 && (alnum(code_from - 1) ||
                                         (code_from >= 2 && is_joiner(at(code_from - 1)) && alnum(code_from - 2))))
                    code_from -= alnum(code_from - 1) ? 1 : 2;
                code_to = m;
                while (alnum(code_to) || (is_joiner(at(code_to)) && alnum(code_to + 1)))
                    code_to += alnum(code_to) ? 1 : 2;
                code_is_name = (code_from == 0 && latin_before) || (code_to == w.size() && latin_after) ||
                               std::any_of(w.begin() + static_cast<std::ptrdiff_t>(code_from),
                                           w.begin() + static_cast<std::ptrdiff_t>(code_to),
                                           [](const WordChar& x) { return is_latin(x.ascii); });
            }
            const bool other_use = code_is_name || (k < url_end && m > url);
            const std::size_t first = k;
            k = m - 1;
            if (other_use)
                continue;

            const std::size_t point = run.find('.');
            if (point != std::string::npos && run.find('.', point + 1) != std::string::npos)
                continue;  // 1.2.3, 192.168.0.1
            std::string whole = run.substr(0, point);
            const std::string fraction = point == std::string::npos ? std::string() : run.substr(point + 1);
            if (fraction.find(',') != std::string::npos)
                continue;
            if (const std::size_t comma = whole.find(','); comma != std::string::npos) {
                // Commas at every third place only: 1,234,567.
                bool grouped = comma >= 1 && comma <= 3;
                for (std::size_t c = comma; grouped && c < whole.size(); c += 4)
                    grouped = whole[c] == ',' && c + 4 <= whole.size() &&
                              std::all_of(whole.begin() + static_cast<std::ptrdiff_t>(c) + 1,
                                          whole.begin() + static_cast<std::ptrdiff_t>(c) + 4, is_digit);
                if (!grouped)
                    continue;
                std::erase(whole, ',');
            }
            if (whole.size() >= 16) {
                note_long_number(s, w[first].start);
                continue;
            }
            std::string written;
            if (whole.size() >= 2 && whole.front() == '0') {
                // An identifier or a clock's minutes: 03 → 〇三.
                if (options.form != Form::kanji && options.form != Form::digits)
                    continue;
                written = kanji_digit_by_digit(whole);
            } else {
                written = write_in_form(std::stoull(whole), options.form);
            }
            if (!fraction.empty()) {
                if (options.form == Form::grouped)
                    continue;
                // 〇・五, as vertical text writes it: 零 is for a zero alone.
                if (whole == "0" && options.form == Form::kanji)
                    written = kanji_digit_by_digit(whole);
                written += "・" + kanji_digit_by_digit(fraction);
            }
            out.append(s, copied, w[first].start - copied);
            out += written;
            copied = w[m - 1].start + w[m - 1].length;
        }
        out.append(s, copied, end - copied);
        i = end;
    }
}

void TextConverter::to_digits(std::string_view s, std::string& out)
{
    const std::size_t n = s.size();
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < n) {
        // Numerals are ASCII digits, 〇 (E3 80 87), ○ (E2 97 8B), full-width
        // digits (EF BC 90..99) or kanji (E4 to E9 first): the rest of the
        // text, kana above all, is passed over byte by byte.
        const auto b = static_cast<unsigned char>(s[i]);
        const auto next = [&](std::size_t k) { return i + k < n ? static_cast<unsigned char>(s[i + k]) : 0; };
        const bool may_be_numeral = b < 0x80    ? is_digit(static_cast<char>(b))
                                    : b == 0xE3 ? next(1) == 0x80 && next(2) == 0x87
                                    : b == 0xE2 ? next(1) == 0x97 && next(2) == 0x8B
                                    : b == 0xEF ? next(1) == 0xBC && next(2) >= 0x90 && next(2) <= 0x99
                                                : b >= 0xE4 && b <= 0xE9;
        // A whole three-byte character that is none is passed over at once.
        const bool whole = b >= 0xE2 && b <= 0xE9 && (next(1) & 0xC0) == 0x80 && (next(2) & 0xC0) == 0x80;
        if (!may_be_numeral || (whole && b >= 0xE4 && !is_numeral_kanji(b, next(1), next(2)))) {
            i += whole ? 3 : 1;
            continue;
        }
        const Char c = char_at(s, i);
        if (numeral_class(c.code) == Numeral::none) {
            i += c.length;
            continue;
        }

        std::size_t end = i;
        std::size_t count = 0;
        bool kanji = false;
        bool unit = false;
        bool zero = false;
        bool only_zeros = true;
        bool last_is_digit = false;
        const bool first_is_digit = is_ascii_digit_form(c.code);
        for (;;) {
            if (end == n)
                break;
            const Char d = char_at(s, end);
            if (d.code == circle) {
                // ○ is a zero between numerals, or after a run that writes
                // its zeros so (二○二○).
                std::size_t after = end;
                std::size_t circles = 0;
                while (after < n && char_at(s, after).code == circle) {
                    after += 3;
                    ++circles;
                }
                const bool numeral_follows = after < n && numeral_class(char_at(s, after).code) != Numeral::none;
                if (!(numeral_follows || zero))
                    break;
                end = after;
                count += circles;
                kanji = zero = true;
                last_is_digit = false;
                continue;
            }
            const Numeral k = numeral_class(d.code);
            if (k == Numeral::none)
                break;
            const bool digit_form = is_ascii_digit_form(d.code);
            kanji |= !digit_form;
            unit |= k == Numeral::unit;
            zero |= k == Numeral::zero;
            only_zeros &= k == Numeral::zero;
            last_is_digit = digit_form;
            ++count;
            end += d.length;
        }

        const auto number_neighbour = [](char32_t x) {
            const char a = ascii_form(x);
            return is_latin(a) || a == ',' || a == '.';
        };
        // 数十万, 何百万, 幾千: "some" tens of thousands, no number to write.
        const auto some = [](char32_t x) { return x == U'数' || x == U'何' || x == U'幾'; };
        const bool approximate = numeral_class(c.code) == Numeral::unit && i > 0 && some(char_before(s, i).code);
        bool leave = !kanji || count < 2 || only_zeros || (!unit && count == 2 && !zero) || approximate ||
                     (first_is_digit && i > 0 && number_neighbour(char_before(s, i).code)) ||
                     (last_is_digit && end < n && number_neighbour(char_at(s, end).code)) || is_table_word(s, i, end);
        if (!leave) {
            const Conversion c = digits_for(s.substr(i, end - i), options.full_width);
            if (c.text) {
                out.append(s, copied, i - copied);
                out += *c.text;
                copied = end;
            }
        }
        i = end;
    }
    out.append(s, copied, n - copied);
}

Conversion digits_for(std::string_view text, bool full_width)
{
    NumberReading reading = from_kanji_numerals(text);
    if (!reading.value)
        return {std::nullopt, std::move(reading.refusal)};
    // Each character's digit, for a positional run that starts with a zero.
    const std::string_view run = trim_white_space(text);
    std::string digits;
    bool positional = true;
    for (std::size_t k = 0; k < run.size() && positional;) {
        const Char c = char_at(run, k);
        const Numeral kind = numeral_class(c.code);
        positional = kind != Numeral::unit && (kind != Numeral::none || c.code == circle);
        if (positional)
            digits += static_cast<char>('0' + from_kanji_numerals(run.substr(k, c.length)).value.value_or(0));
        k += c.length;
    }
    if (!positional || digits.size() < 2 || digits.front() != '0')
        digits = std::to_string(*reading.value);
    return {full_width ? full_width_digits(digits) : digits, {}};
}

std::string convert_text(std::string_view text, TextOptions options, std::vector<std::size_t>* long_number_lines)
{
    TextConverter converter(options);
    std::string out;
    converter.feed(text, out);
    converter.finish(out);
    if (long_number_lines)
        *long_number_lines = converter.take_long_number_lines();
    return out;
}
