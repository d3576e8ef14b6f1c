#include "replay/trace_writer.h"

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

}  // namespace

// 9 significant digits read back to the same float, 17 to the same double.
char* put_number(char* first, float v)
{
    return to_text(first, v, 9);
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
    buf_.reserve(block_size + 4096);
}

TraceWriter::~TraceWriter()
{
    flush();
}

TraceWriter& TraceWriter::string(std::string_view s)
{
    static constexpr char hex[] = "0123456789abcdef";
    buf_.push_back('"');
    for (const char c : s) {
        switch (c) {
        case '"':
            buf_.append("\\\"");
            break;
        case '\\':
            buf_.append("\\\\");
            break;
        case '\n':
            buf_.append("\\n");
            break;
        case '\t':
            buf_.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                buf_.append(escape, sizeof escape);
            } else {
                buf_.push_back(c);
            }
        }
    }
    buf_.push_back('"');
    return *this;
}

void TraceWriter::flush()
{
    if (buf_.empty())
        return;
    out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    buf_.clear();
}

}  // namespace toeizan
