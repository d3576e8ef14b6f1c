#include "platform/png.h"
#include "platform/path_text.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace toeizan {

namespace {

// Pictures of the game are 256 x 208; this only keeps a forged header from
// making us allocate gigabytes.
constexpr std::uint64_t max_pixels = 1ULL << 24;

void report(std::string* error, const char* what, const std::filesystem::path& path, const std::string& reason)
{
    if (error)
        *error = std::string(what) + ": " + printable_path(path) + " (" + reason + ")";
}

std::string libpng_reason(const char* japanese, const char* english, const png_image& image, int err)
{
    std::string reason = std::string(japanese) + " / " + english + ": " + image.message;
    // libpng names the system's cause itself for some failures only.
    if (err != 0 && reason.find(std::strerror(err)) == std::string::npos)
        reason += std::string(": ") + std::strerror(err);
    return reason;
}

}  // namespace

bool write_png(const Surface& surface, const std::filesystem::path& path, std::string* error)
{
    const char* what = "PNG を書き込めません";
    if (surface.width() == 0 || surface.height() == 0) {
        report(error, what, path, "画像が空です / empty image");
        return false;
    }

    std::vector<png_byte> bytes;
    bytes.reserve(surface.pixels().size() * 3);
    for (const Colorref c : surface.pixels()) {
        bytes.push_back(static_cast<png_byte>(c & 0xFF));
        bytes.push_back(static_cast<png_byte>(c >> 8 & 0xFF));
        bytes.push_back(static_cast<png_byte>(c >> 16 & 0xFF));
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(surface.width());
    image.height = static_cast<png_uint_32>(surface.height());
    image.format = PNG_FORMAT_RGB;
    errno = 0;
    // libpng's simplified writer adds no time chunk and removes a file it
    // could not finish.
    if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) {
        const int err = errno;
        report(error, what, path, libpng_reason("書き込みに失敗しました", "write failed", image, err));
        png_image_free(&image);
        return false;
    }
    return true;
}

std::optional<Surface> read_png(const std::filesystem::path& path, std::string* error)
{
    const char* what = "PNG を読み込めません";
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        report(error, what, path, "ファイルではなくフォルダです / is a directory");
        return std::nullopt;
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    errno = 0;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        const int err = errno;
        report(error, what, path, libpng_reason("読み取りに失敗しました", "read failed", image, err));
        png_image_free(&image);
        return std::nullopt;
    }
    if (std::uint64_t{image.width} * image.height > max_pixels) {
        report(error, what, path, "画像が大きすぎます / image too large");
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        report(error, what, path, libpng_reason("読み取りに失敗しました", "read failed", image, 0));
        png_image_free(&image);
        return std::nullopt;
    }

    Surface out(static_cast<int>(image.width), static_cast<int>(image.height));
    auto pixels = out.pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = rgb(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    return out;
}

}  // namespace toeizan
