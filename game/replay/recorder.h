#pragma once

#include "platform/headless/headless_platform.h"
#include "platform/png.h"
#include "replay/apng.h"
#include "replay/trace_writer.h"
#include "toeizan.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace toeizan {

struct RecorderOptions {
    std::ostream* trace = nullptr;                 // JSON records, one a line
    std::optional<std::filesystem::path> png_dir;  // pictures at each wait for Space and at the end
    bool every_frame = false;                      // with png_dir: a picture at every present instead
    std::optional<std::filesystem::path> apng;     // the whole run as one animation
};

// Watches a replay and writes what the options ask for. Pictures are taken
// from the display as it is presented, so the platform needs no copy of it.
class Recorder final : public GameObserver {
public:
    Recorder(HeadlessPlatform& platform, RecorderOptions options);

    // Opens the animation's file; false with a message if it cannot.
    bool start(std::string* error);

    void on_frame(const GameState& s) override;
    void on_text(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi) override;
    void on_clear() override;
    void on_wait_for_space() override;

    // The game ended its process.
    void on_end();
    // The run is over, however it ended: finishes the animation and hands
    // the rest of the trace to its stream.
    void finish();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    void on_present(const Surface& display);
    void snapshot();
    std::string image_name(int n) const;
    void write_image(const Surface& picture, int n);

    HeadlessPlatform& platform_;
    RecorderOptions options_;
    std::optional<TraceWriter> trace_;
    std::vector<double> draws_;
    const Surface* shown_ = nullptr;  // the display, once presented
    bool frame_recorded_ = false;     // the next present is a frame already in the trace
    int images_ = 0;
    PngImageData encoder_;
    std::optional<ApngWriter> apng_;
    std::string error_;
};

}  // namespace toeizan
