#pragma once

#include "surface.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace toeizan {

// The zlib stream of a PNG's image data for the whole surface: 8-bit RGB
// rows, each behind its filter byte. Keeps its compressor between pictures.
class PngImageData {
public:
    PngImageData();
    ~PngImageData();
    PngImageData(const PngImageData&) = delete;
    PngImageData& operator=(const PngImageData&) = delete;

    // Empty if the compressor failed.
    const std::vector<std::uint8_t>& compress(const Surface& surface);

private:
    struct Stream;
    Stream* stream_;
    std::vector<std::uint8_t> rows_;
    std::vector<std::uint8_t> out_;
};

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Appends a chunk (length, type, data, CRC) to out.
void append_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data);

// The 13 bytes of IHDR for an 8-bit RGB picture without interlacing.
std::vector<std::uint8_t> png_header(int width, int height);

// Big-endian, as PNG stores its numbers.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v);
void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v);

// The surface as the bytes of an 8-bit RGB PNG file, which depend on the
// pixels alone (no time stamp), so the same picture always gives the same
// file. Empty for an empty surface or if the compressor failed.
std::vector<std::uint8_t> png_file(const Surface& surface, PngImageData& encoder);

// Writes the surface as an 8-bit RGB PNG, through OutputFile (whatever was
// at the path stays unless the whole picture is written). On failure
// returns false and says why in *error.
bool write_png(const Surface& surface, const std::filesystem::path& path, std::string* error);
// The same with a compressor kept by the caller, for many pictures in a row.
bool write_png(const Surface& surface, const std::filesystem::path& path, std::string* error, PngImageData& encoder);

// Reads a PNG (any colour type, flattened to RGB) into a surface of its size,
// for comparing pictures with stored ones.
std::optional<Surface> read_png(const std::filesystem::path& path, std::string* error);

}  // namespace toeizan
