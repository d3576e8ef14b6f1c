#pragma once

#include <cstdint>
#include <random>

namespace toeizan {

// Uniform reals in [0, 1), the same sequence for the same seed with any
// standard library (uniform_real_distribution is not fixed across them).
class Random {
public:
    void seed(std::uint64_t s) { engine_.seed(s); }
    double next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

private:
    std::mt19937_64 engine_;
};

}  // namespace toeizan
