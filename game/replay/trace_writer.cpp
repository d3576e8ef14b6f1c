#include "replay/trace_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

// JSON has no word for them, and printf's varies ("nan", "-nan"): the
// words of JavaScript and of Python's json, the same on every system.
std::string_view not_finite(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    return {};
}

template <class T>
char* put_real(char* first, T v, int precision)
{
    if (const std::string_view word = not_finite(v); !word.empty())
        return std::copy(word.begin(), word.end(), first);
    return to_text(first, v, precision);
}

}  // namespace

// 9 significant digits read back to the same float, 17 to the same double.
char* put_number(char* first, float v)
{
    return put_real(first, v, 9);
}

char* put_number(char* first, double v)
{
    return put_real(first, v, 17);
}

char* put_number(char* first, std::int64_t v)
{
    return to_text(first, v);
}

char* put_number(char* first, std::uint64_t v)
{
    return to_text(first, v);
}

TraceWriter::TraceWriter(Sink out) : out_(std::move(out))
{
    grow(0);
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
    const auto used = static_cast<std::size_t>(at_ - buf_.get());
    if (used == 0)
        return;
    // Emptied first: a sink that throws leaves nothing to be written twice.
    at_ = buf_.get();
    out_(std::string_view(buf_.get(), used));
}

}  // namespace toeizan
