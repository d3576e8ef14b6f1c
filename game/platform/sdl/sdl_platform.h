#pragma once

#include "platform/client_area.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/sdl/gamepads.h"
#include "platform/space_latch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace toeizan {

class EventWait;
class WindowControls;
class WindowPicture;
struct PictureRect;

// The real window, over SDL2. The window is created hidden and shown when the
// game asks; its client area is drawn at a whole zoom, every pixel a square.
class SdlPlatform final : public Platform {
public:
    // With a seed the generator repeats a run; without, it follows the clock.
    explicit SdlPlatform(const char* caption, std::optional<std::uint64_t> seed = std::nullopt);
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    void set_handlers(WindowHandlers* handlers) override { handlers_ = handlers; }
    std::filesystem::path program_dir() override;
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

    // Called once as the process ends, however it ends, before it exits.
    std::function<void()> on_end;

    // Client-area size in game pixels.
    static constexpr int client_width = client_area::width;
    static constexpr int client_height = client_area::height;

private:
    bool open_window();
    void handle(const SDL_Event& event);
    void redraw();
    // Paints the client area, or only part of it; a window that cannot be
    // drawn ends the game with a message.
    void paint(const PictureRect* only);
    // Whether the window is minimised or hidden, after a window event: what
    // SDL said last, and the system's own word (window_system.h).
    void follow_sight();
    void set_away(bool away);
    static int watch_keys(void* self, SDL_Event* event);
    // Space is down while the keyboard's or any pad's is: one key to the
    // latch, so holding both and letting one go is no new press.
    void follow_space();

    const char* caption_;
    bool video_ = false;
    std::string no_window_reason_;  // SDL's words for why there is no window
    SDL_Window* window_ = nullptr;
    std::unique_ptr<EventWait> events_;
    std::unique_ptr<WindowControls> controls_;
    std::unique_ptr<WindowPicture> picture_;
    Gamepads pads_;
    int zoom_ = 1;
    std::vector<std::uint32_t> client_;  // the client area as last shown, COLORREF pixels
    WindowHandlers* handlers_ = nullptr;
    std::optional<std::uint64_t> seed_;
    Random random_;
    SpaceLatch space_;
    bool keyboard_space_ = false;
    bool space_held_ = false;
    bool minimised_ = false;  // as SDL's window events last said
    bool hidden_ = false;
    bool away_ = false;            // the clock stands still
    std::uint32_t away_at_ = 0;    // SDL's ticks
    std::uint32_t time_away_ = 0;  // minimised or hidden so far, taken off SDL's ticks
};

}  // namespace toeizan
