#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace toeizan {

class Surface;
class VerticalFont;

constexpr std::int16_t key_escape = 27;
constexpr std::int16_t key_space = 32;

// What the window system hands to the game window. Runs only inside
// Platform::pump_events.
class WindowHandlers {
public:
    virtual void on_key_up(std::int16_t key_code, std::int16_t shift) = 0;
    virtual void on_close_request() = 0;

protected:
    ~WindowHandlers() = default;
};

// The game's only view of the window system, the clock and the keyboard.
// SdlPlatform drives a real window, WebPlatform a page's canvas, and
// HeadlessPlatform a virtual clock and a script of keys.
class Platform {
public:
    virtual ~Platform() = default;

    virtual void set_handlers(WindowHandlers* handlers) = 0;

    // Directory of the running program, where its sprite sheet lies.
    virtual std::filesystem::path program_dir() = 0;

    // The vertical Mincho face, refused unless it has every glyph of the
    // required texts. Returns nullptr and says why in *error when there is
    // none.
    virtual std::unique_ptr<VerticalFont> open_font(std::span<const std::string_view> required_texts,
                                                    std::string* error) = 0;

    virtual void show_window() = 0;
    // Makes the display's current image visible.
    virtual void present(const Surface& display) = 0;

    // Milliseconds, wrapping at 2^32.
    virtual std::uint32_t tick_count() = 0;

    // Non-zero while Space is down, and on the first query after a press that
    // has already ended. Refreshes the key state from the window system but
    // runs no handler.
    virtual bool space_key() = 0;

    // Waits up to timeout_ms for an event (returning early when one comes),
    // then processes every pending event, running the handlers. With
    // no_timeout it waits for the next event however long that takes; a
    // platform whose clock only moves with the pumps (headless) moves it to
    // the timeout's end or the next event.
    static constexpr std::uint32_t no_timeout = 0xFFFFFFFF;
    virtual void pump_events(std::uint32_t timeout_ms) = 0;

    // Seeds the generator: from the clock, or as the platform was told.
    virtual void seed_random() = 0;
    // Uniform in [0, 1).
    virtual double random() = 0;

    // A message for the user: a message box where there is a display, and
    // standard error always.
    virtual void report_error(const std::string& message) = 0;

    [[noreturn]] virtual void end_process(int status) = 0;
};

}  // namespace toeizan
