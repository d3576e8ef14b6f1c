/*
 * Turns a Surface into the bytes of a PNG with zlib, and reads a PNG back into a Surface with
 * libpng's simplified API. On the way out, compress() packs the pixels and deflates them,
 * png_file() wraps that stream in chunks, and write_png() hands the result to OutputFile, so the
 * picture is whole in memory before the path is opened. The encoder's buffers are used again for
 * the next picture, which makes a result of compress() short-lived. Failures to read or write come
 * back through report() as one line with the path in it.
 */
#include "platform/png.h"
#include "platform/file_open.h"
#include "platform/output_file.h"
#include "platform/path_text.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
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

// err is an errno value saved by the caller, or 0 when there is no system cause to add.
std::string libpng_reason(const char* japanese, const char* english, const png_image& image, int err)
{
    std::string reason = std::string(japanese) + " / " + english + ": " + image.message;
    // libpng names the system's cause itself for some failures only.
    if (err != 0 && reason.find(std::strerror(err)) == std::string::npos)
        reason += std::string(": ") + std::strerror(err);
    return reason;
}

}  // namespace

// zlib's level 3 with no row filter, chosen by measuring the game's
// pictures: levels 1 to 3 all take under half of the default level's time,
// and 3 gives the smallest files of them, a few per cent to half again larger
// than the default's (a few kilobytes a picture). Row filters cost time and
// win little on the game's flat colours.
constexpr int zlib_level = 3;
constexpr std::uint8_t filter_none = 0;

// Defined here so that users of png.h need no zlib header. While ok is false, compress() gives an
// empty result and the destructor leaves z alone.
struct PngImageData::Stream {
    z_stream z{};
    bool ok = false;
};

PngImageData::PngImageData() : stream_(new Stream)
{
    // 15 window bits, being positive, ask for the zlib wrapper that PNG requires around its
    // deflate data.
    stream_->ok = deflateInit2(&stream_->z, zlib_level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

PngImageData::~PngImageData()
{
    if (stream_->ok)
        deflateEnd(&stream_->z);
    delete stream_;
}

// The result refers to out_: the next call overwrites it, and it ends with the encoder.
const std::vector<std::uint8_t>& PngImageData::compress(const Surface& surface)
{
    out_.clear();
    if (!stream_->ok)
        return out_;
    const std::size_t w = static_cast<std::size_t>(surface.width());
    // One filter byte and three colour bytes a pixel: 256 x 208 needs 208 * 769 = 159952 bytes.
    rows_.resize(static_cast<std::size_t>(surface.height()) * (1 + 3 * w));
    std::uint8_t* p = rows_.data();
    const Colorref* c = surface.pixels().data();
    for (int y = 0; y < surface.height(); ++y) {
        *p++ = filter_none;
        // The low byte goes out first, so 0x030201 becomes 01 02 03. c runs on from row to row,
        // which relies on pixels() having no padding.
        for (std::size_t x = 0; x < w; ++x, ++c) {
            *p++ = static_cast<std::uint8_t>(*c & 0xFF);
            *p++ = static_cast<std::uint8_t>(*c >> 8 & 0xFF);
            *p++ = static_cast<std::uint8_t>(*c >> 16 & 0xFF);
        }
    }
    z_stream& z = stream_->z;
    // Starts a new stream but keeps the memory and settings of deflateInit2, which is what makes
    // keeping the encoder worthwhile.
    if (deflateReset(&z) != Z_OK)
        return out_;
    // Room for the worst case, so that a single deflate() call can finish; any result but
    // Z_STREAM_END therefore counts as a failure.
    out_.resize(deflateBound(&z, static_cast<uLong>(rows_.size())));
    z.next_in = rows_.data();
    z.avail_in = static_cast<uInt>(rows_.size());
    z.next_out = out_.data();
    z.avail_out = static_cast<uInt>(out_.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
        out_.clear();
        return out_;
    }
    out_.resize(z.total_out);
    return out_;
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Highest byte first: 256 becomes 00 00 01 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift & 0xFF));
}

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void append_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data)
{
    // The length counts the data alone, while the CRC covers type and data, so start is taken
    // after the length is in. IEND has length 0 and a CRC over its four type bytes.
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    // Four of the five characters: the last is the literal's terminating zero.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    append_u32(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> png_header(int width, int height)
{
    std::vector<std::uint8_t> h;
    append_u32(h, static_cast<std::uint32_t>(width));
    append_u32(h, static_cast<std::uint32_t>(height));
    h.push_back(8);  // bits per sample
    h.push_back(2);  // RGB
    h.push_back(0);  // deflate
    h.push_back(0);  // adaptive filtering, one filter byte a row
    h.push_back(0);  // no interlacing
    return h;
}

bool write_png(const Surface& surface, const std::filesystem::path& path, std::string* error)
{
    PngImageData encoder;
    return write_png(surface, path, error, encoder);
}

std::vector<std::uint8_t> png_file(const Surface& surface, PngImageData& encoder)
{
    std::vector<std::uint8_t> file;
    if (surface.width() == 0 || surface.height() == 0)
        return file;
    // Still the encoder's own buffer; it is copied into file before anything can compress again.
    const std::vector<std::uint8_t>& data = encoder.compress(surface);
    if (data.empty())
        return file;
    // No time chunk: the bytes depend on the pixels alone.
    file.assign(std::begin(png_signature), std::end(png_signature));
    append_png_chunk(file, "IHDR", png_header(surface.width(), surface.height()));
    append_png_chunk(file, "IDAT", data);
    append_png_chunk(file, "IEND", {});
    return file;
}

bool write_png(const Surface& surface, const std::filesystem::path& path, std::string* error, PngImageData& encoder)
{
    const char* what = "PNG を書き込めません";
    // Tested here as well as in png_file(), so that an empty result below can only mean the
    // compressor failed.
    if (surface.width() == 0 || surface.height() == 0) {
        report(error, what, path, "画像が空です / empty image");
        return false;
    }
    const std::vector<std::uint8_t> file = png_file(surface, encoder);
    if (file.empty()) {
        report(error, what, path, "圧縮に失敗しました / compression failed");
        return false;
    }
    OutputFile out;
    // Stops at the first step that fails, whose reason why() then gives; the destructor of out
    // removes the unfinished file.
    if (!out.open(path) || !out.write(file) || !out.commit()) {
        report(error, what, path, out.why());
        return false;
    }
    return true;
}

std::optional<Surface> read_png(const std::filesystem::path& path, std::string* error)
{
    const char* what = "PNG を読み込めません";
    std::error_code ec;
    // With ec a path that cannot be examined does not throw; it goes on to the open below, which
    // reports the reason.
    if (std::filesystem::is_directory(path, ec)) {
        report(error, what, path, "ファイルではなくフォルダです / is a directory");
        return std::nullopt;
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Cleared so that a cause reported below is not left over from some earlier call.
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_file(path, "rb"), &std::fclose);
    if (!file) {
        report(error, what, path, std::string("読み取りに失敗しました / read failed: ") + std::strerror(errno));
        return std::nullopt;
    }
    if (!png_image_begin_read_from_stdio(&image, file.get())) {
        // Saved first, since building the message may change errno.
        const int err = errno;
        report(error, what, path, libpng_reason("読み取りに失敗しました", "read failed", image, err));
        png_image_free(&image);
        return std::nullopt;
    }
    // Multiplied in 64 bits, as 65536 x 65536 would wrap to 0 in 32. It must come before the
    // buffer is sized; 4096 x 4096 is exactly the limit and passes.
    if (std::uint64_t{image.width} * image.height > max_pixels) {
        report(error, what, path, "画像が大きすぎます / image too large");
        png_image_free(&image);
        return std::nullopt;
    }
    // Set before PNG_IMAGE_SIZE, which works from the format. Without a background colour libpng
    // blends transparent pixels onto what the buffer holds, here zeros, so they come out over
    // black.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        report(error, what, path, libpng_reason("読み取りに失敗しました", "read failed", image, 0));
        png_image_free(&image);
        return std::nullopt;
    }

    // A successful finish has already released libpng's own state, so no png_image_free() is
    // needed here.
    Surface out(static_cast<int>(image.width), static_cast<int>(image.height));
    auto pixels = out.pixels();
    // Three packed bytes a pixel: pixel 2 comes from bytes 6, 7 and 8.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = rgb(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    return out;
}

}  // namespace toeizan
