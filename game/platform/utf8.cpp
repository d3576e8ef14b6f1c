/*
 * Turns UTF-8 bytes into code points, and cuts substrings by character position by stepping over
 * continuation bytes without decoding or validating them.
 */
#include "utf8.h"

namespace toeizan {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

}  // namespace

std::vector<char32_t> decode_utf8(std::string_view s)
{
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        // Smallest code point this length may encode; a smaller result is an overlong form and is
        // rejected, so C0 80 does not pass as U+0000.
        char32_t min = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        // A stray continuation byte leaves len at 0; the bounds test keeps the loop below from
        // reading past the end.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = (b & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E3 81 82 gives 3, 0x81 - 0x80 = 1, then 2,
            // making U+3042.
            cp = cp << 6 | (b & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.push_back(cp);
            i += static_cast<std::size_t>(len);
        } else {
            out.push_back(replacement_character);
            // Skips one byte, not len, so a valid character after a broken lead byte survives; a
            // truncated E3 81 yields two replacements.
            ++i;
        }
    }
    return out;
}

std::string_view mid(std::string_view text, std::size_t start, std::size_t count)
{
    auto advance = [&text](std::size_t at, std::size_t chars) {
        while (chars > 0 && at < text.size()) {
            ++at;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                ++at;
            --chars;
        }
        return at;
    };
    // start must be at least 1, as 0 wraps round. Both offsets stop at text.size(), so substr
    // cannot throw and a start past the end gives an empty view.
    const std::size_t from = advance(0, start - 1);
    const std::size_t to = advance(from, count);
    return text.substr(from, to - from);
}

}  // namespace toeizan
