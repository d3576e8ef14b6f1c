#pragma once

#include "surface.h"

#include <filesystem>
#include <optional>
#include <string>

namespace toeizan {

// Reads a BMP file into a surface of the bitmap's own size. On failure
// returns nothing and says why in *error (Japanese, English beside it).
std::optional<Surface> load_bitmap(const std::filesystem::path& path, std::string* error);

}  // namespace toeizan
