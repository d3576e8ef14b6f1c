/*
 * Compressed pictures go out one step late: frame() holds a picture until the next call gives the
 * time it was replaced, and emit() then writes it as one or more animation frames. finish()
 * releases the last picture, ends the file and writes the true frame count over the zero that
 * open() put there. The calls go open, frame as often as needed, finish, commit. The first failure
 * leaves its text in why_, after which frame, finish and commit return false at once.
 */
#include "replay/apng.h"

#include <algorithm>
#include <numeric>

namespace toeizan {

namespace {

// Signature, then IHDR (8 + 13 + 4 bytes): acTL comes next.
constexpr std::uint64_t actl_offset = 8 + 25;

// The chunk has the same length whatever the count, so finish() can write it over the placeholder
// without moving what follows.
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

// ms / 1000 in lowest terms, if both fit 16 bits.
bool exact(std::uint32_t ms, Delay* d)
{
    // 1500 ms has a divisor of 500 and becomes 3/2; 0 ms has a divisor of 1000 and becomes 0/1.
    // The denominator is at most 1000, so only the numerator needs the range check.
    const std::uint32_t g = std::gcd(ms, 1000u);
    if (ms / g > 0xFFFF)
        return false;
    *d = {static_cast<std::uint16_t>(ms / g), static_cast<std::uint16_t>(1000 / g)};
    return true;
}

}  // namespace

std::vector<Delay> apng_delays(std::uint32_t ms)
{
    Delay d{};
    if (exact(ms, &d))
        return {d};
    std::vector<Delay> out;
    // 65,537 ms has no shorter fraction and does not fit, so it becomes 65/1 and 537/1000.
    for (std::uint32_t seconds = ms / 1000; seconds > 0;) {
        const std::uint32_t piece = std::min<std::uint32_t>(seconds, 0xFFFF);
        out.push_back({static_cast<std::uint16_t>(piece), 1});
        seconds -= piece;
    }
    if (ms % 1000 != 0 && exact(ms % 1000, &d))
        out.push_back(d);
    return out;
}

bool ApngWriter::open(const std::filesystem::path& path, int width, int height)
{
    width_ = width;
    height_ = height;
    std::vector<std::uint8_t> head(std::begin(png_signature), std::end(png_signature));
    append_png_chunk(head, "IHDR", png_header(width, height));
    const std::vector<std::uint8_t> count = actl(0);
    head.insert(head.end(), count.begin(), count.end());
    if (!file_.open(path) || !file_.write(head)) {
        why_ = file_.why();
        return false;
    }
    return true;
}

bool ApngWriter::frame(const Surface& picture, std::uint32_t ms)
{
    if (!why_.empty())
        return false;
    // The subtraction is unsigned, so times must not go backwards. With an equal time nothing is
    // emitted and the new picture overwrites the held one.
    if (has_pending_ && ms != pending_ms_ && !emit(ms - pending_ms_))
        return false;
    pending_ = encoder_.compress(picture);
    if (pending_.empty()) {
        why_ = "compression failed";
        return false;
    }
    has_pending_ = true;
    pending_ms_ = ms;
    return true;
}

bool ApngWriter::emit(std::uint32_t delay_ms)
{
    std::vector<std::uint8_t> out;
    for (const Delay d : apng_delays(delay_ms)) {
        // Every frame covers the whole picture and replaces what was there.
        std::vector<std::uint8_t> control;
        // fcTL and fdAT chunks share one running number, while IDAT takes none: the file starts
        // fcTL 0, IDAT, fcTL 1, fdAT 2.
        append_u32(control, sequence_++);
        append_u32(control, static_cast<std::uint32_t>(width_));
        append_u32(control, static_cast<std::uint32_t>(height_));
        append_u32(control, 0);
        append_u32(control, 0);
        append_u16(control, d.num);
        append_u16(control, d.den);
        control.push_back(0);  // dispose: none
        control.push_back(0);  // blend: source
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
        ++frames_;
    }
    has_pending_ = false;
    if (!file_.write(out)) {
        why_ = file_.why();
        return false;
    }
    return true;
}

bool ApngWriter::finish(std::uint32_t ms)
{
    if (!why_.empty())
        return false;
    // The black picture starts and ends at ms, so it is written as one frame with a delay of 0/1.
    if (!has_pending_ && frames_ == 0 && !frame(Surface(width_, height_), ms))
        return false;
    if (has_pending_ && !emit(ms - pending_ms_))
        return false;
    std::vector<std::uint8_t> end;
    append_png_chunk(end, "IEND", {});
    if (!file_.write(end) || !file_.write_at(actl_offset, actl(frames_)) || !file_.close()) {
        why_ = file_.why();
        return false;
    }
    return true;
}

bool ApngWriter::commit()
{
    if (!why_.empty())
        return false;
    if (!file_.commit()) {
        why_ = file_.why();
        return false;
    }
    return true;
}

}  // namespace toeizan
