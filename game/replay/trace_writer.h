#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

namespace toeizan {

// The longest number put_number writes: "-2.2250738585072014e-308" is 24.
inline constexpr std::size_t max_number_chars = 32;

// The text of printf's %.9g for a float and %.17g for a double, the digits
// that read back to the same value, and of %d / %u for integers; NaN,
// Infinity and -Infinity for what is not a finite number. Each writes at
// first, which has room for max_number_chars, and returns the end; no
// terminating NUL.
char* put_number(char* first, float v);
char* put_number(char* first, double v);
char* put_number(char* first, std::int64_t v);
char* put_number(char* first, std::uint64_t v);

// Builds the trace's JSON records in one buffer and hands it to a sink in
// large blocks of whole records, so that a record costs no call per field.
class TraceWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    // What is not flushed when the writer goes is dropped: a run that
    // failed has nothing more to say.
    explicit TraceWriter(Sink out);
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    TraceWriter& raw(std::string_view s)
    {
        room(s.size());
        std::memcpy(at_, s.data(), s.size());
        at_ += s.size();
        return *this;
    }
    TraceWriter& raw(char c)
    {
        room(1);
        *at_++ = c;
        return *this;
    }
    TraceWriter& number(float v) { return put(v); }
    TraceWriter& number(double v) { return put(v); }
    TraceWriter& number(int v) { return put(static_cast<std::int64_t>(v)); }
    TraceWriter& number(unsigned v) { return put(static_cast<std::uint64_t>(v)); }
    TraceWriter& number(std::uint8_t v) { return put(static_cast<std::uint64_t>(v)); }
    // A JSON string, quoted and escaped.
    TraceWriter& string(std::string_view s);
    TraceWriter& boolean(bool v) { return raw(v ? std::string_view("true") : std::string_view("false")); }

    // Ends a record: its line goes out with the block it completes.
    void end_record()
    {
        raw('\n');
        if (static_cast<std::size_t>(at_ - buf_.get()) >= block_size)
            flush();
    }

    // Everything written so far reaches the sink, in order.
    void flush();

private:
    static constexpr std::size_t block_size = std::size_t{64} << 10;

    void room(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - at_) < n)
            grow(n);
    }
    void grow(std::size_t n);

    template <class T>
    TraceWriter& put(T v)
    {
        room(max_number_chars);
        at_ = put_number(at_, v);
        return *this;
    }

    Sink out_;
    // A block and room for the record that fills it; a longer record grows it.
    std::unique_ptr<char[]> buf_;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace toeizan
