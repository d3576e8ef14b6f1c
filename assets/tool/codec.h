#pragma once

// File formats the art is written in: the sheet as a BMP that SDL_LoadBMP
// reads, icons as PNG, the game's icon as a C++ header.

#include <string>

#include "art.h"

namespace art {

// 24-bit bottom-up BMP with a BITMAPINFOHEADER; alpha is dropped.
std::string encode_bmp(const Image& image);

// Reads back the uncompressed 24-bit BMPs that encode_bmp writes.
Image decode_bmp(const std::string& bytes);

// 8-bit RGBA PNG, unfiltered rows, zlib at its best compression.
std::string encode_png(const Image& image);

// The 32 x 32 icon as constexpr 0xAARRGGBB pixels in namespace toeizan::icon.
std::string icon_header(const Image& icon);

}  // namespace art
