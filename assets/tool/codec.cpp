/*
 * Turns an Image into the bytes of a BMP, a PNG or a C++ header, and reads a BMP back into an
 * Image. The writers append to one growing string, so the order of their calls is the layout of
 * the result. BMP numbers are little-endian and go through put16, put32 and get; PNG numbers are
 * big-endian and go through put32_be, which png_chunk also uses to frame its data. Nothing here
 * touches the disk, and input that cannot be read or a failed compression throws Error.
 */
#include "codec.h"

#include <zlib.h>

#include <cstdio>

namespace art {

namespace {

void put16(std::string& out, unsigned v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

void put32_be(std::string& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Starts at the last byte, the most significant: hex 18 00 gives 0 first, then 0 << 8 | 0x18 = 24.
// The cast to uint8_t keeps bytes above 0x7F from being sign-extended where char is signed. No
// bounds are checked, so the caller must know that at + size lies within bytes.
std::uint32_t get(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(bytes[at + i]);
    return v;
}

// The length counts the data alone, but the CRC covers type and data together, hence the joined
// body. type must supply four characters.
void png_chunk(std::string& out, const char* type, const std::string& data)
{
    put32_be(out, std::uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32_be(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

std::string encode_bmp(const Image& image)
{
    // Rows are padded to a multiple of four bytes.
    const int stride = (image.width * 3 + 3) / 4 * 4;
    const std::uint32_t pixel_bytes = std::uint32_t(stride) * image.height;
    constexpr std::uint32_t header_bytes = 14 + 40;

    std::string out;
    out += "BM";
    put32(out, header_bytes + pixel_bytes);
    put32(out, 0);
    put32(out, header_bytes);
    put32(out, 40);
    put32(out, std::uint32_t(image.width));
    put32(out, std::uint32_t(image.height));  // positive: bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // BI_RGB
    put32(out, pixel_bytes);
    put32(out, 3780);  // 96 dpi, in pixels per metre
    put32(out, 3780);
    put32(out, 0);
    put32(out, 0);
    // The positive height in the header promises bottom-up rows, so the last image row goes out
    // first, each pixel as blue, green, red.
    for (int y = image.height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            row += char(p & 0xFF);
            row += char((p >> 8) & 0xFF);
            row += char((p >> 16) & 0xFF);
        }
        // Five pixels take 15 bytes and give a stride of (15 + 3) / 4 * 4 = 16, so one zero byte
        // is added.
        row.resize(std::size_t(stride), '\0');
        out += row;
    }
    return out;
}

Image decode_bmp(const std::string& bytes)
{
    // The header reads below rely on this length; the furthest ends at byte 34.
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
        throw Error("not a BMP file");
    const std::uint32_t offset = get(bytes, 10, 4);
    const std::uint32_t info = get(bytes, 14, 4);
    const auto width = std::int32_t(get(bytes, 18, 4));
    const auto height = std::int32_t(get(bytes, 22, 4));
    const std::uint32_t bits = get(bytes, 28, 2);
    const std::uint32_t compression = get(bytes, 30, 4);
    if (info < 40 || bits != 24 || compression != 0)
        throw Error("only uncompressed 24-bit BMPs are read, this one has " + std::to_string(bits) + " bits");
    // Must come before the height is negated and the image allocated, as both trust these limits.
    if (width <= 0 || height == 0 || width > 65536 || height > 65536 || height < -65536)
        throw Error("BMP size out of range");
    const int h = height < 0 ? -height : height;
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    // The offset is tested first, because the unsigned subtraction would wrap if it lay past the
    // end.
    if (offset > bytes.size() || bytes.size() - offset < stride * h)
        throw Error("BMP pixel data is cut short");

    Image image(width, h);
    for (int row = 0; row < h; ++row) {
        // A negative height marks rows stored from the top. Otherwise, with h = 72, stored row 0
        // becomes y = 71.
        const int y = height < 0 ? row : h - 1 - row;
        const std::size_t at = offset + stride * row;
        for (int x = 0; x < width; ++x) {
            const std::size_t p = at + std::size_t(x) * 3;
            image.at(x, y) = 0xFF000000u | std::uint32_t(std::uint8_t(bytes[p + 2])) << 16 |
                             std::uint32_t(std::uint8_t(bytes[p + 1])) << 8 | std::uint8_t(bytes[p]);
        }
    }
    return image;
}

std::string encode_png(const Image& image)
{
    std::string raw;
    raw.reserve(std::size_t(image.width * 4 + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            raw += char((p >> 16) & 0xFF);
            raw += char((p >> 8) & 0xFF);
            raw += char(p & 0xFF);
            raw += char((p >> 24) & 0xFF);
        }
    }
    // size goes in as the room available, the worst case for this input, and compress2 overwrites
    // it with the length used; the resize below cuts off the rest.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 9) != Z_OK)
        throw Error("zlib could not compress the image");
    packed.resize(size);

    std::string header;
    put32_be(header, std::uint32_t(image.width));
    put32_be(header, std::uint32_t(image.height));
    header += char(8);  // bits per channel
    header += char(6);  // RGBA
    // Compression, filter and interlace methods, all 0, complete the 13 bytes of IHDR.
    header += std::string(3, '\0');

    std::string out = "\x89PNG\r\n\x1a\n";
    png_chunk(out, "IHDR", header);
    png_chunk(out, "IDAT", packed);
    png_chunk(out, "IEND", "");
    return out;
}

std::string icon_header(const Image& icon)
{
    std::string out = "// Made by toeizan-art from assets/art.txt; edit the art and regenerate.\n"
                      "#pragma once\n"
                      "\n"
                      "#include <cstdint>\n"
                      "\n"
                      "namespace toeizan::icon {\n"
                      "\n"
                      "constexpr int width = " +
                      std::to_string(icon.width) + ", height = " + std::to_string(icon.height) +
                      ";\n"
                      "\n"
                      "// 0xAARRGGBB, row by row from the top; alpha 0 where transparent.\n"
                      "inline constexpr std::uint32_t argb[" +
                      std::to_string(icon.width) + " * " + std::to_string(icon.height) + "] = {\n";
    char cell[16];
    for (int y = 0; y < icon.height; ++y) {
        out += "   ";
        for (int x = 0; x < icon.width; ++x) {
            std::snprintf(cell, sizeof cell, " 0x%08X,", unsigned(icon.at(x, y)));
            out += cell;
            // Eight values to a line, with no break after a row's last one: 32 pixels break after
            // x = 7, 15 and 23.
            if (x % 8 == 7 && x + 1 < icon.width)
                out += "\n   ";
        }
        out += '\n';
    }
    out += "};\n\n}  // namespace toeizan::icon\n";
    return out;
}

}  // namespace art
