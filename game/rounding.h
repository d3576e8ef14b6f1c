#pragma once

#include <cmath>

namespace toeizan {

// Nearest integer, ties to even (2.5 gives 2, 3.5 gives 4): the rounding of
// every real-to-integer conversion in the game. Relies on the default
// floating-point rounding mode, which nothing in the game changes.
inline int round_even(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// -1, 0 or 1 by the sign of v.
inline int sign_of(double v)
{
    return (v > 0) - (v < 0);
}

}  // namespace toeizan
