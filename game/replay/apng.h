#pragma once

#include "platform/output_file.h"
#include "platform/png.h"
#include "platform/surface.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace toeizan {

// Writes a run as an animated PNG while it goes on. A picture's delay is
// known only when the next one comes, so each is held back until then; the
// frame count is filled in at the end.
class ApngWriter {
public:
    // False, with the reason in why(), if the path cannot take the file.
    bool open(const std::filesystem::path& path, int width, int height);

    // The picture on screen from ms on. One replaced within the same
    // millisecond was never seen and is dropped. False once writing failed.
    bool frame(const Surface& picture, std::uint32_t ms);

    // The run ended at ms: the last picture stays until then. A run that
    // showed nothing becomes one black picture. The file is complete, but
    // not yet in place.
    bool finish(std::uint32_t ms);
    // Puts the finished file in place.
    bool commit();

    const std::string& why() const { return why_; }
    const std::string& not_kept() const { return file_.not_kept(); }

private:
    bool emit(std::uint32_t delay_ms);

    OutputFile file_;
    int width_ = 0;
    int height_ = 0;
    PngImageData encoder_;
    std::vector<std::uint8_t> pending_;  // image data of the picture held back
    bool has_pending_ = false;
    std::uint32_t pending_ms_ = 0;
    std::uint32_t sequence_ = 0;
    std::uint32_t frames_ = 0;
    std::string why_;
};

// A delay in milliseconds as APNG's 16-bit fractions of a second, one a
// frame of the same picture: one when it fits exactly, else the whole
// seconds (65,535 at most a frame) and then the milliseconds left over, so
// that the time shown is exact however long.
struct Delay {
    std::uint16_t num;
    std::uint16_t den;
};
std::vector<Delay> apng_delays(std::uint32_t ms);

}  // namespace toeizan
