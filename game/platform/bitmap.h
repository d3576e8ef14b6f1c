#pragma once

#include "surface.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace toeizan {

// The sprite sheet's layout reaches x 224 (seven 32-pixel player frames) and
// y 72 (a row of tiles, then 32-pixel images and masks).
constexpr int sprite_sheet_min_width = 224;
constexpr int sprite_sheet_min_height = 72;

// Decodes a whole BMP file held in memory: 1 to 32 bits a pixel, palettes,
// bit fields, run-length coding, top-down rows and the OS/2 and V4/V5
// headers, pixels as COLORREF. Damaged, truncated or oversized files are
// refused, and *error says why (Japanese, English beside it; no path).
std::optional<Surface> decode_bitmap(std::span<const unsigned char> bytes, std::string* error);

// Reads a BMP file into a surface of the bitmap's own size. On failure
// returns nothing and says why in *error (Japanese, English beside it).
std::optional<Surface> load_bitmap(const std::filesystem::path& path, std::string* error);

// load_bitmap, and the bitmap must be at least the sprite sheet's size.
std::optional<Surface> load_sprite_sheet(const std::filesystem::path& path, std::string* error);

}  // namespace toeizan
