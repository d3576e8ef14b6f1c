#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The night street as 32 x 26 cells of the sprite sheet's tiles. The game
// lays its scene from it, and the art tool its preview of the street.
namespace toeizan::street {

// Row patterns of 32 cells; digit d names tile d of the sprite sheet, 0 none.
// Columns 5-7, 13-15 and 21-23 are the posts under the three lamps.
// clang-format off
constexpr std::array<std::string_view, 7> patterns{
    "00000333000003330000033300000000",
    "11111333111113331111133311111111",
    "22222333222223332222233322222222",
    "22222444222224442222244422222222",
    "55555333555553335555533355555555",
    "66666666666666666666666666666666",
    "77777777777777777777777777777777",
};
// clang-format on

// Which pattern each of the 26 cell rows uses, from the top.
constexpr std::string_view rows = "00000000000012222333321456";

constexpr int columns = 32;

// The tile digit at cell column c of cell row r.
constexpr int tile(int c, int r)
{
    return patterns[static_cast<std::size_t>(rows[static_cast<std::size_t>(r)] - '0')][static_cast<std::size_t>(c)] -
           '0';
}

}  // namespace toeizan::street
