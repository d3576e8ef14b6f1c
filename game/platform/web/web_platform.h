#pragma once

#include "platform/client_area.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/space_latch.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace toeizan {

// The game in a web page, on emscripten with ASYNCIFY: the client area is a
// canvas, and the page's listeners (web/toeizan.js) pass on raw keys,
// touches and pad buttons, which are read here. Every wait hands control
// back to the browser until an input event or its deadline.
class WebPlatform final : public Platform {
public:
    // With a seed the generator repeats a run; without, it follows the clock.
    explicit WebPlatform(std::optional<std::uint64_t> seed);

    void set_handlers(WindowHandlers* handlers) override { handlers_ = handlers; }
    // Where the page puts the sprite sheet and the font before the game starts.
    std::filesystem::path program_dir() override { return "/game"; }
    std::unique_ptr<VerticalFont> open_font(std::span<const std::string_view> required_texts,
                                            std::string* error) override;
    void show_window() override;
    void present(const Surface& display) override;
    std::uint32_t tick_count() override;
    bool space_key() override;
    void pump_events(std::uint32_t timeout_ms) override;
    void seed_random() override;
    double random() override { return random_.next(); }
    void report_error(const std::string& message) override;
    [[noreturn]] void end_process(int status) override;

    // The canvas in place of the page's picture of the title, once the
    // window is shown; the first wait for Space does it, and a playback,
    // whose waits are all timed, at its first screen waiting for Space.
    void show_page();

    // The shipped face, beside the sprite sheet.
    static constexpr const char* font_file = "toeizan-mincho.ttf";

private:
    // Takes the page's input events; key-ups wait for the next pump.
    void read_events();
    void follow_space();
    // Hands the page what changed since the last picture (all: everything).
    void put_changes(bool all);

    std::optional<std::uint64_t> seed_;
    Random random_;
    WindowHandlers* handlers_ = nullptr;
    std::vector<std::uint32_t> client_;  // the client area, pixels as the canvas takes them
    std::vector<std::uint32_t> drawn_;   // what the page shows
    std::uint32_t last_yield_ = 0;
    bool window_shown_ = false;  // the game has shown its window
    bool page_shown_ = false;    // and the page shows the game's pictures

    // Space is held while the key, a finger or the mouse on the page, or a
    // face button of some pad is down.
    SpaceLatch space_;
    bool space_held_ = false;
    bool keyboard_space_ = false;
    bool pointer_down_ = false;
    std::map<int, unsigned> pad_buttons_;  // buttons held, one bit each, by the pad's index
    std::deque<std::int16_t> key_ups_;
    std::set<int> keys_down_;  // the browser's key codes pressed and not let go
};

}  // namespace toeizan
