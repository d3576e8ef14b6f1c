#pragma once

#include "platform/headless/headless_platform.h"
#include "platform/output_file.h"
#include "platform/png.h"
#include "replay/apng.h"
#include "replay/trace_writer.h"
#include "toeizan.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toeizan {

struct RecorderOptions {
    std::optional<std::filesystem::path> trace;    // JSON records, one a line
    std::optional<std::filesystem::path> png_dir;  // pictures at each wait for Space and at the end
    bool every_frame = false;                      // with png_dir: a picture at every present instead
    std::optional<std::filesystem::path> apng;     // the whole run as one animation
};

// Thrown from inside the game when an output cannot be written: the run
// stops there, and the recorder's error() says why.
class OutputFailed : public std::exception {
public:
    const char* what() const noexcept override { return "output failed"; }
};

// Watches a replay and writes what the options ask for. Pictures are taken
// from the display as it is presented, so the platform needs no copy of it.
// Every file goes through OutputFile and waits, complete, beside its place
// until commit(): a run that fails or is stopped leaves every path as it
// found it, the pictures' too.
class Recorder final : public GameObserver {
public:
    Recorder(HeadlessPlatform& platform, RecorderOptions options);

    // Checks the trace's and the animation's paths and opens their files,
    // before the run touches anything; false if one cannot be written.
    bool start();

    void on_frame(const GameState& s) override;
    void on_text(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi) override;
    void on_clear() override;
    void on_wait_for_space() override;

    // The game ended its process.
    void on_end();
    // The run is over: the trace and the animation are finished and on the
    // disk, beside their places. False if one of them could not be.
    bool finish();
    // Writes standard output's file, then puts every other finished file in
    // place. False if one could not be written or put there (the files
    // before it are in place; none is when standard output failed).
    bool commit();

    // "cannot write PATH: why", for the first output that failed.
    const std::string& error() const { return error_; }
    // "PATH: could not keep its owner: why", a line for each output that
    // replaced a file and could not keep all it had (the pictures in one).
    std::vector<std::string> not_kept() const;

private:
    void on_present(const Surface& display);
    void snapshot();
    std::string image_name(int n) const;
    void write_image(const Surface& picture, int n);
    [[noreturn]] void failed(const std::filesystem::path& path, const std::string& why);

    HeadlessPlatform& platform_;
    RecorderOptions options_;
    OutputFile trace_file_;
    std::optional<TraceWriter> trace_;
    std::vector<double> draws_;
    const Surface* shown_ = nullptr;  // the display, once presented
    bool frame_recorded_ = false;     // the next present is a frame already in the trace
    int images_ = 0;
    std::vector<std::unique_ptr<OutputFile>> pictures_;  // finished, waiting for commit()
    PngImageData encoder_;
    std::optional<ApngWriter> apng_;
    std::string error_;
};

}  // namespace toeizan
