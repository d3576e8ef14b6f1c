#include "replay/apng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace toeizan {
namespace {

// A screen's time as the fractions of its frames, which must add up to the
// milliseconds exactly.
TEST(ApngDelays, AddUpToTheTimeExactlyInFramesOfAtMost65535Seconds)
{
    const struct {
        const char* name;
        std::uint32_t ms;
        std::size_t frames;
    } cases[] = {
        {"nothing", 0, 1},
        {"a frame of an attempt", 67, 1},
        {"the longest in thousandths", 65535, 1},
        {"a hundredth more", 100100, 1},
        {"a screen of 100.001 s", 100001, 2},
        {"the longest frame", 65535000, 1},
        {"a millisecond longer", 65535001, 2},
        {"24.8 days", 2147483647, 34},
        {"the longest tick difference", 4294967295u, 67},
    };
    for (const auto& c : cases) {
        const std::vector<Delay> delays = apng_delays(c.ms);
        EXPECT_EQ(delays.size(), c.frames) << c.name;
        // Sums of n / d with d dividing 1000, in thousandths.
        std::uint64_t thousandths = 0;
        for (const Delay d : delays) {
            ASSERT_NE(d.den, 0) << c.name;
            ASSERT_EQ(1000 % d.den, 0) << c.name;
            thousandths += std::uint64_t{d.num} * (1000 / d.den);
        }
        EXPECT_EQ(thousandths, c.ms) << c.name;
    }
}

}  // namespace
}  // namespace toeizan
