#include "replay/apng.h"

#include "platform/file_open.h"
#include "platform/path_text.h"

#include <cerrno>
#include <cstring>
#include <numeric>
#include <system_error>

namespace toeizan {

namespace {

// Signature, then IHDR (8 + 13 + 4 bytes): acTL comes next.
constexpr long actl_offset = 8 + 25;

std::vector<std::uint8_t> actl(std::uint32_t frames)
{
    std::vector<std::uint8_t> data;
    append_u32(data, frames);
    // Played once, ending on the run's last picture as the run did.
    append_u32(data, 1);
    std::vector<std::uint8_t> chunk;
    append_png_chunk(chunk, "acTL", data);
    return chunk;
}

}  // namespace

Delay apng_delay(std::uint32_t ms)
{
    const std::uint32_t g = std::gcd(ms, 1000u);
    if (ms / g <= 0xFFFF)
        return {static_cast<std::uint16_t>(ms / g), static_cast<std::uint16_t>(1000 / g)};
    for (const std::uint32_t per_second : {100u, 10u, 1u}) {
        const std::uint32_t n = (ms * std::uint64_t{per_second} + 500) / 1000;
        if (n <= 0xFFFF)
            return {static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(per_second)};
    }
    return {0xFFFF, 1};
}

ApngWriter::~ApngWriter()
{
    if (file_)
        std::fclose(file_);
}

bool ApngWriter::open(const std::filesystem::path& path, int width, int height, std::string* error)
{
    path_ = path;
    width_ = width;
    height_ = height;
    errno = 0;
    file_ = open_file(path, "wb");
    if (!file_) {
        *error = "cannot write " + printable_path(path) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> head(std::begin(png_signature), std::end(png_signature));
    append_png_chunk(head, "IHDR", png_header(width, height));
    put(head);
    put(actl(0));
    return !failed_;
}

void ApngWriter::put(const std::vector<std::uint8_t>& bytes)
{
    if (failed_ || !file_)
        return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        failed_ = true;
        errno_ = errno;
    }
}

void ApngWriter::frame(const Surface& picture, std::uint32_t ms)
{
    if (has_pending_ && ms != pending_ms_)
        emit(ms - pending_ms_);
    pending_ = encoder_.compress(picture);
    if (pending_.empty())
        failed_ = true;
    has_pending_ = true;
    pending_ms_ = ms;
}

void ApngWriter::emit(std::uint32_t delay_ms)
{
    // Every frame covers the whole picture and replaces what was there.
    const Delay d = apng_delay(delay_ms);
    std::vector<std::uint8_t> control;
    append_u32(control, sequence_++);
    append_u32(control, static_cast<std::uint32_t>(width_));
    append_u32(control, static_cast<std::uint32_t>(height_));
    append_u32(control, 0);
    append_u32(control, 0);
    append_u16(control, d.num);
    append_u16(control, d.den);
    control.push_back(0);  // dispose: none
    control.push_back(0);  // blend: source
    std::vector<std::uint8_t> out;
    append_png_chunk(out, "fcTL", control);
    if (frames_ == 0) {
        // The first frame is the still picture that readers without APNG show.
        append_png_chunk(out, "IDAT", pending_);
    } else {
        std::vector<std::uint8_t> data;
        data.reserve(pending_.size() + 4);
        append_u32(data, sequence_++);
        data.insert(data.end(), pending_.begin(), pending_.end());
        append_png_chunk(out, "fdAT", data);
    }
    put(out);
    ++frames_;
    has_pending_ = false;
}

bool ApngWriter::finish(std::uint32_t ms, std::string* error)
{
    if (!file_)
        return false;
    if (!has_pending_ && frames_ == 0)
        frame(Surface(width_, height_), ms);
    if (has_pending_)
        emit(ms - pending_ms_);
    std::vector<std::uint8_t> end;
    append_png_chunk(end, "IEND", {});
    put(end);
    if (!failed_ && std::fseek(file_, actl_offset, SEEK_SET) != 0) {
        failed_ = true;
        errno_ = errno;
    }
    put(actl(static_cast<std::uint32_t>(frames_)));
    const bool closed = std::fclose(file_) == 0;
    if (!closed && !failed_)
        errno_ = errno;
    file_ = nullptr;
    if (failed_ || !closed) {
        *error = "cannot write " + printable_path(path_) + ": " +
                 (errno_ != 0 ? std::strerror(errno_) : "compression failed");
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        return false;
    }
    return true;
}

}  // namespace toeizan
