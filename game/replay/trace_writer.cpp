#include "replay/trace_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>

namespace toeizan {

namespace {

template <class T>
char* to_text(char* first, T v)
{
    return std::to_chars(first, first + max_number_chars, v).ptr;
}

// to_chars with a precision is printf's %g by definition; a standard library
// without it for floating point (the browser build's) keeps printf.
template <class T>
char* to_text(char* first, T v, int precision)
{
#if defined(__cpp_lib_to_chars)
    return std::to_chars(first, first + max_number_chars, v, std::chars_format::general, precision).ptr;
#else
    const int n = std::snprintf(first, max_number_chars, "%.*g", precision, static_cast<double>(v));
    return first + n;
#endif
}

__extension__ typedef unsigned __int128 u128;

constexpr std::array<u128, 39> powers_of_ten = [] {
    std::array<u128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> p{};
    for (std::size_t i = 0; i < 100; ++i) {
        p[2 * i] = static_cast<char>('0' + i / 10);
        p[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return p;
}();

// n / 2^shift, 0 < shift < bits of U, and whether what was cut off is below
// a half (-1), exactly a half (0) or above (1).
template <class U>
void cut(U n, int shift, u128& whole, int& rest)
{
    whole = n >> shift;
    const U off = n & ((U{1} << shift) - 1);
    const U half = U{1} << (shift - 1);
    rest = off < half ? -1 : off == half ? 0 : 1;
}

// m * 2^e * 10^s cut to a whole number, with what was cut off as above.
// False where it needs more than 128 bits: only for values under about 1e-23.
bool scale(std::uint32_t m, int e, int s, u128& whole, int& rest)
{
    if (s >= 0) {
        // m < 2^24 and 10^31 < 2^104.
        if (s > 31 || e <= -128)
            return false;
        if (e >= 0) {
            // Here the value is below 10^10: no bits are lost.
            whole = (u128{m} * powers_of_ten[static_cast<std::size_t>(s)]) << e;
            rest = -1;
            return true;
        }
        // Values from about 1e-3 up, the game's own, fit 64 bits: 10^11 < 2^37.
        if (s <= 11 && e > -64)
            cut(std::uint64_t{m} * static_cast<std::uint64_t>(powers_of_ten[static_cast<std::size_t>(s)]), -e, whole,
                rest);
        else
            cut(u128{m} * powers_of_ten[static_cast<std::size_t>(s)], -e, whole, rest);
        return true;
    }
    // Only values of 10^9 and more come here: e > 0, and m * 2^e < 2^128.
    if (s < -38)
        return false;
    const u128 n = u128{m} << e;
    const u128 d = powers_of_ten[static_cast<std::size_t>(-s)];
    whole = n / d;
    const u128 twice_off = (n % d) * 2;
    rest = twice_off < d ? -1 : twice_off == d ? 0 : 1;
    return true;
}

// %.9g exactly, from the float's own bits: printf's way through the generic
// conversion costs several times more, and a trace has seven floats a frame.
char* put_float(char* const first, float v)
{
    char* out = first;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint32_t biased = (bits >> 23) & 0xff;
    const std::uint32_t fraction = bits & 0x7fffff;
    if (biased == 0xff)
        return to_text(first, v, 9);
    if (bits >> 31)
        *out++ = '-';
    if (biased == 0 && fraction == 0) {
        *out++ = '0';
        return out;
    }
    const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000;
    const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;

    // The decimal exponent from the binary one, at most one too small:
    // 78913 / 2^18 is just under log10(2).
    const int binary = static_cast<int>(std::bit_width(m)) - 1 + e;
    int exponent = (binary * 78913) >> 18;
    u128 whole = 0;
    int rest = 0;
    for (;;) {
        if (!scale(m, e, 8 - exponent, whole, rest))
            return to_text(first, v, 9);
        if (whole >= 1000000000)
            ++exponent;
        else if (whole < 100000000)
            --exponent;
        else
            break;
    }
    // To nearest, a tie to even, as printf rounds.
    auto n = static_cast<std::uint32_t>(whole);
    if (rest > 0 || (rest == 0 && (n & 1)))
        ++n;
    if (n == 1000000000) {
        n = 100000000;
        ++exponent;
    }
    // Nine digits and zeros after them; the copies below are of fixed
    // lengths, cut by where the pointer moves to.
    char d[24];
    std::memset(d, '0', sizeof d);
    d[0] = static_cast<char>('0' + n / 100000000);
    n %= 100000000;
    for (int i = 7; i > 0; i -= 2) {
        std::memcpy(d + i, &digit_pairs[2 * (n % 100)], 2);
        n /= 100;
    }
    int kept = 9;  // up to the last digit that is not 0
    while (kept > 1 && d[kept - 1] == '0')
        --kept;

    if (exponent < -4 || exponent >= 9) {
        out[0] = d[0];
        out[1] = '.';
        std::memcpy(out + 2, d + 1, 8);
        out += kept > 1 ? kept + 1 : 1;
        const int a = exponent < 0 ? -exponent : exponent;
        const char tail[] = {'e', exponent < 0 ? '-' : '+', static_cast<char>('0' + a / 10),
                             static_cast<char>('0' + a % 10)};
        std::memcpy(out, tail, sizeof tail);
        return out + sizeof tail;
    }
    if (exponent < 0) {
        const char lead[] = {'0', '.', '0', '0', '0'};
        std::memcpy(out, lead, sizeof lead);
        out += 1 - exponent;
        std::memcpy(out, d, 9);
        return out + kept;
    }
    // The whole part keeps its zeros; a fraction of them is left out.
    const int whole_digits = exponent + 1;
    std::memcpy(out, d, 9);
    if (kept <= whole_digits)
        return out + whole_digits;
    out[whole_digits] = '.';
    std::memcpy(out + whole_digits + 1, d + whole_digits, 8);
    return out + kept + 1;
}

}  // namespace

// 9 significant digits read back to the same float, 17 to the same double.
char* put_number(char* first, float v)
{
    return put_float(first, v);
}

char* put_number(char* first, double v)
{
    return to_text(first, v, 17);
}

char* put_number(char* first, std::int64_t v)
{
    return to_text(first, v);
}

char* put_number(char* first, std::uint64_t v)
{
    return to_text(first, v);
}

TraceWriter::TraceWriter(std::ostream& out) : out_(out)
{
    grow(0);
}

TraceWriter::~TraceWriter()
{
    flush();
}

void TraceWriter::grow(std::size_t n)
{
    // A block, and room for the record that fills it.
    const std::size_t used = buf_ ? static_cast<std::size_t>(at_ - buf_.get()) : 0;
    const std::size_t size = std::max(block_size + 4096, 2 * (used + n));
    std::unique_ptr<char[]> bigger(new char[size]);
    if (used > 0)
        std::memcpy(bigger.get(), buf_.get(), used);
    buf_ = std::move(bigger);
    at_ = buf_.get() + used;
    end_ = buf_.get() + size;
}

TraceWriter& TraceWriter::string(std::string_view s)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Each byte takes at most six: \u00XX.
    room(6 * s.size() + 2);
    *at_++ = '"';
    for (const char c : s) {
        switch (c) {
        case '"':
            *at_++ = '\\';
            *at_++ = '"';
            break;
        case '\\':
            *at_++ = '\\';
            *at_++ = '\\';
            break;
        case '\n':
            *at_++ = '\\';
            *at_++ = 'n';
            break;
        case '\t':
            *at_++ = '\\';
            *at_++ = 't';
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                std::memcpy(at_, escape, sizeof escape);
                at_ += sizeof escape;
            } else {
                *at_++ = c;
            }
        }
    }
    *at_++ = '"';
    return *this;
}

void TraceWriter::flush()
{
    const auto used = static_cast<std::streamsize>(at_ - buf_.get());
    if (used == 0)
        return;
    out_.write(buf_.get(), used);
    at_ = buf_.get();
}

}  // namespace toeizan
