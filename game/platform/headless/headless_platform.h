#pragma once

#include "platform/platform.h"
#include "platform/random.h"
#include "platform/space_latch.h"
#include "platform/surface.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace toeizan {

// Thrown by HeadlessPlatform::end_process: the game's way out unwinds to
// whoever drives it.
class ProcessEnded : public std::exception {
public:
    explicit ProcessEnded(int status) : status(status) {}
    const char* what() const noexcept override { return "process ended"; }
    int status;
};

// Thrown when every scripted event is delivered and the game has gone on
// waiting for longer than the idle limit.
class ScriptExhausted : public std::exception {
public:
    const char* what() const noexcept override { return "script exhausted"; }
};

enum class InputKind { SpaceDown, SpaceUp, Esc, Close };

struct InputEvent {
    std::uint32_t ms;  // virtual milliseconds
    InputKind kind;
};

// No window: a virtual clock that each pump moves on to the end of its wait
// or to the next scripted event, keys from a script, the presented display
// kept as pixels.
class HeadlessPlatform final : public Platform {
public:
    explicit HeadlessPlatform(std::uint64_t seed = 1);

    // Events may be scheduled at any time, also while the game runs; an Esc
    // is a key-up of Esc.
    void schedule(std::uint32_t ms, InputKind kind);
    void schedule(const std::vector<InputEvent>& events);

    void set_program_dir(std::filesystem::path dir) { program_dir_ = std::move(dir); }
    void set_clock(std::uint32_t ms) { now_ = idle_since_ = ms; }
    std::uint32_t now() const { return now_; }
    // How long the game may go on waiting after the last scripted event.
    void set_idle_limit(std::uint32_t ms) { idle_limit_ = ms; }

    // Called with every random number drawn, in order.
    std::function<void(double)> on_draw;
    // Called at the start of every pump, before the clock moves.
    std::function<void()> on_pump;
    // Called with the display at every present.
    std::function<void(const Surface&)> on_present;

    // Whether each present keeps a copy of the display for presented(). The
    // copy is most of a frame's cost; a caller that takes what it needs from
    // on_present can do without it.
    void set_keep_presented(bool keep) { keep_presented_ = keep; }

    bool window_shown() const { return window_shown_; }
    // The display as last presented (kept while keep_presented is on).
    const Surface& presented() const { return presented_; }
    int present_count() const { return present_count_; }
    int pump_count() const { return pump_count_; }
    const std::vector<std::string>& errors() const { return errors_; }

    void set_handlers(WindowHandlers* handlers) override { handlers_ = handlers; }
    std::filesystem::path program_dir() override { return program_dir_; }
    std::unique_ptr<VerticalFont> open_font(std::span<const std::string_view> required_texts,
                                            std::string* error) override;
    void show_window() override { window_shown_ = true; }
    void present(const Surface& display) override;
    std::uint32_t tick_count() override { return now_; }
    bool space_key() override;
    void pump_events(std::uint32_t timeout_ms) override;
    void seed_random() override { random_.seed(seed_); }
    double random() override;
    void report_error(const std::string& message) override;
    [[noreturn]] void end_process(int status) override;

private:
    // Moves events that are due by now into the pending queue, updating the
    // key state as they arrive, like a window system's event queue.
    void arrive();
    // How far a pump with this timeout moves the clock: at least 1 ms.
    std::uint32_t step(std::uint32_t timeout_ms) const;

    std::uint64_t seed_;
    Random random_;
    std::filesystem::path program_dir_;
    WindowHandlers* handlers_ = nullptr;
    std::uint32_t now_ = 0;
    std::uint32_t idle_limit_ = 60000;
    std::uint32_t idle_since_ = 0;  // when the last event was delivered
    std::vector<InputEvent> script_;
    std::size_t arrived_ = 0;    // script_[0, arrived_) have reached the queue
    std::size_t delivered_ = 0;  // script_[0, delivered_) have been handled
    SpaceLatch space_;
    bool window_shown_ = false;
    bool keep_presented_ = true;
    Surface presented_;
    int present_count_ = 0;
    int pump_count_ = 0;
    std::vector<std::string> errors_;
};

}  // namespace toeizan
