#include "replay/trace_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace toeizan {
namespace {

// What the trace has always written: printf's digits, and for what is not
// a finite number the same words on every system, whatever its printf says
// ("nan" or "-nan").
std::string not_finite_text(double v)
{
    return std::isnan(v) ? "NaN" : v < 0 ? "-Infinity" : "Infinity";
}

std::string printf_text(float v)
{
    if (!std::isfinite(v))
        return not_finite_text(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string printf_text(double v)
{
    if (!std::isfinite(v))
        return not_finite_text(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

template <class T>
std::string text_of(T v)
{
    char buf[max_number_chars];
    return std::string(buf, put_number(buf, v));
}

// A value, its neighbours one step either way, and its negation: where %g
// switches between fixed and exponent notation, or rounding carries into a
// new digit, the neighbours fall on either side.
template <class T>
void add_around(std::vector<T>& values, T v)
{
    const T inf = std::numeric_limits<T>::infinity();
    for (const T x : {std::nextafter(v, -inf), v, std::nextafter(v, inf)}) {
        values.push_back(x);
        values.push_back(-x);
    }
}

template <class T>
std::vector<T> tricky_values(int max_exponent)
{
    using limits = std::numeric_limits<T>;
    std::vector<T> values = {
        T(0),   -T(0),  limits::infinity(), -limits::infinity(), limits::quiet_NaN(), -limits::quiet_NaN(),
        T(0.1), T(0.5), T(1) / T(3),        T(2) / T(3)};
    for (const T v : {limits::min(), limits::denorm_min(), limits::max(), limits::epsilon(), limits::min() / T(3),
                      limits::min() - limits::denorm_min(), T(1)})
        add_around(values, v);
    // Powers of ten across the whole range, 1e-5 and 1e-4 (the switch below
    // one) and 10^precision (the switch above) among them.
    for (int e = -max_exponent; e <= max_exponent; ++e)
        add_around(values, static_cast<T>(std::pow(10.0L, e)));
    // Integers, exact up to the mantissa's width and rounded beyond it.
    for (int bits = 1; bits <= 64; ++bits)
        add_around(values, std::ldexp(T(1), bits));
    for (const T v : {T(9), T(99), T(999999999), T(123456789), T(1234567890), T(99999999999999999.0),
                      T(9007199254740993.0), T(255), T(224), T(207)})
        add_around(values, v);
    // Ties at the last kept digit: halves of small integers and values of
    // few binary digits at every scale.
    for (int k = 1; k < 40; ++k)
        add_around(values, T(k) + T(0.5));
    for (int e = -30; e <= 30; ++e)
        values.push_back(std::ldexp(T(0.75), e) * T(1.25));
    return values;
}

TEST(PutNumber, FloatsAndDoublesAreThePrintfDigits)
{
    for (const float v : tricky_values<float>(38))
        EXPECT_EQ(text_of(v), printf_text(v)) << "float bits 0x" << std::hex << std::bit_cast<std::uint32_t>(v);
    for (const double v : tricky_values<double>(308))
        EXPECT_EQ(text_of(v), printf_text(v)) << "double bits 0x" << std::hex << std::bit_cast<std::uint64_t>(v);
}

TEST(PutNumber, RandomBitPatternsAndGameValuesAreThePrintfDigits)
{
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<float> on_screen(-300.0F, 300.0F);
    for (int i = 0; i < 4000; ++i) {
        // Any pattern: NaNs with payloads and signs, subnormals, every exponent.
        const auto fbits = static_cast<std::uint32_t>(random());
        const float f = std::bit_cast<float>(fbits);
        ASSERT_EQ(text_of(f), printf_text(f)) << "float bits 0x" << std::hex << fbits;
        const std::uint64_t dbits = random();
        const double d = std::bit_cast<double>(dbits);
        ASSERT_EQ(text_of(d), printf_text(d)) << "double bits 0x" << std::hex << dbits;
        // Positions and speeds as the game's frames hold them, and random
        // draws as the platform makes them: 53 bits over 2^53.
        const float p = on_screen(random);
        ASSERT_EQ(text_of(p), printf_text(p)) << "float " << printf_text(p);
        const double r = static_cast<double>(random() >> 11) * 0x1.0p-53;
        ASSERT_EQ(text_of(r), printf_text(r)) << "draw " << printf_text(r);
    }
}

TEST(PutNumber, IntegersAtTheirLimits)
{
    for (const std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{7}, std::int64_t{-2147483648LL},
                                 std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        char want[32];
        std::snprintf(want, sizeof want, "%" PRId64, v);
        EXPECT_EQ(text_of(v), want);
    }
    EXPECT_EQ(text_of(std::uint64_t{4294967295U}), "4294967295");
    EXPECT_EQ(text_of(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

TEST(PutNumber, WhatIsNotAFiniteNumberHasOneSpellingWhateverItsBits)
{
    const auto nan_with = [](std::uint32_t sign, std::uint32_t payload) {
        return std::bit_cast<float>(sign << 31 | 0x7F800000u | payload);
    };
    EXPECT_EQ(text_of(nan_with(0, 0x400000)), "NaN");
    EXPECT_EQ(text_of(nan_with(1, 0x400000)), "NaN");
    EXPECT_EQ(text_of(nan_with(1, 1)), "NaN") << "a signalling NaN";
    EXPECT_EQ(text_of(-std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(text_of(std::numeric_limits<float>::infinity()), "Infinity");
    EXPECT_EQ(text_of(-std::numeric_limits<double>::infinity()), "-Infinity");
}

// A sink that keeps what it is given.
struct Collected {
    std::string text;
    TraceWriter::Sink sink()
    {
        return [this](std::string_view block) { text += block; };
    }
};

TEST(TraceWriter, EscapesStringsAsJson)
{
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain Japanese", "=灯影斬=", "\"=灯影斬=\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"newline and tab", "a\nb\tc", "\"a\\nb\\tc\""},
        {"other control characters", std::string("\x01\x1f\r\0", 4), "\"\\u0001\\u001f\\u000d\\u0000\""},
        {"DEL and bytes above it unchanged", "\x7f\xe3\x80\x82", "\"\x7f\xe3\x80\x82\""},
        {"empty", "", "\"\""},
    };
    for (const auto& c : cases) {
        Collected out;
        TraceWriter w(out.sink());
        w.string(c.in);
        w.flush();
        EXPECT_EQ(out.text, c.out) << c.name;
    }
}

// Records go out in whole blocks, in order, and nothing is kept back once the
// writer is flushed.
TEST(TraceWriter, HandsEveryRecordToTheSinkInOrder)
{
    Collected collected;
    const std::string& out = collected.text;
    std::string want;
    {
        TraceWriter w(collected.sink());
        for (int i = 0; i < 20000; ++i) {
            w.raw("{\"n\":").number(i).raw(",\"x\":").number(static_cast<float>(i) / 7).raw('}').end_record();
            want += "{\"n\":" + std::to_string(i) + ",\"x\":" + printf_text(static_cast<float>(i) / 7) + "}\n";
            if (i == 10) {
                EXPECT_EQ(out, "") << "a few records are held back for one large write";
            }
        }
        EXPECT_FALSE(out.empty()) << "a full block goes out without waiting for the end";
        EXPECT_EQ(out.back(), '\n') << "a block ends with a whole record";
        EXPECT_EQ(out, want.substr(0, out.size()));
        w.flush();
        EXPECT_EQ(out, want);
        // A record longer than a block, in a half-full buffer.
        w.raw("{\"n\":1}").end_record();
        w.raw("{\"text\":").string(std::string(100000, '"')).raw('}').end_record();
        want += "{\"n\":1}\n{\"text\":\"" + std::string(200000, '\\');
        for (std::size_t i = want.size() - 200000; i < want.size(); i += 2)
            want[i + 1] = '"';
        want += "\"}\n";
        w.raw("{\"ev\":\"end\"}").end_record();
        w.flush();
    }
    EXPECT_EQ(out, want + "{\"ev\":\"end\"}\n");
}

}  // namespace
}  // namespace toeizan
