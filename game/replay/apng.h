#pragma once

#include "platform/png.h"
#include "platform/surface.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace toeizan {

// Writes a run as an animated PNG while it goes on. A picture's delay is
// known only when the next one comes, so each is held back until then; the
// frame count is filled in at the end.
class ApngWriter {
public:
    ApngWriter() = default;
    ~ApngWriter();
    ApngWriter(const ApngWriter&) = delete;
    ApngWriter& operator=(const ApngWriter&) = delete;

    bool open(const std::filesystem::path& path, int width, int height, std::string* error);

    // The picture on screen from ms on. One replaced within the same
    // millisecond was never seen and is dropped.
    void frame(const Surface& picture, std::uint32_t ms);

    // The run ended at ms: the last picture stays until then. A run that
    // showed nothing becomes one black picture.
    bool finish(std::uint32_t ms, std::string* error);

    int frames_written() const { return frames_; }

private:
    void emit(std::uint32_t delay_ms);
    void put(const std::vector<std::uint8_t>& bytes);

    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    int width_ = 0;
    int height_ = 0;
    PngImageData encoder_;
    std::vector<std::uint8_t> pending_;  // image data of the picture held back
    bool has_pending_ = false;
    std::uint32_t pending_ms_ = 0;
    std::uint32_t sequence_ = 0;
    int frames_ = 0;
    bool failed_ = false;
    int errno_ = 0;
};

// A delay in milliseconds as APNG's 16-bit fraction of a second: exact when
// it fits, else to the nearest hundredth, tenth or whole second.
struct Delay {
    std::uint16_t num;
    std::uint16_t den;
};
Delay apng_delay(std::uint32_t ms);

}  // namespace toeizan
