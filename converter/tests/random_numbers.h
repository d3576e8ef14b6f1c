#pragma once

#include <cstdint>
#include <random>

// A number below 10^15 whose count of digits, 1 to 15, is drawn first, so
// that small numbers and zero groups are not left to luck.
inline std::uint64_t random_number(std::mt19937_64& random)
{
    std::uint64_t limit = 1;
    for (int d = std::uniform_int_distribution<int>(1, 15)(random); d > 0; --d)
        limit *= 10;
    return std::uniform_int_distribution<std::uint64_t>(0, limit - 1)(random);
}
