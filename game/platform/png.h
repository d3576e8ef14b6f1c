#pragma once

#include "surface.h"

#include <filesystem>
#include <optional>
#include <string>

namespace toeizan {

// Writes the surface as an 8-bit RGB PNG. The bytes depend on the pixels
// alone (no time stamp), so the same picture always gives the same file. On
// failure returns false and says why in *error.
bool write_png(const Surface& surface, const std::filesystem::path& path, std::string* error);

// Reads a PNG (any colour type, flattened to RGB) into a surface of its size,
// for comparing pictures with stored ones.
std::optional<Surface> read_png(const std::filesystem::path& path, std::string* error);

}  // namespace toeizan
