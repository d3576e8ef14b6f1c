#include "platform/web/web_platform.h"

#include "platform/vertical_text.h"
#include "toeizan.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string_view>

// The page's side of the platform lives in web/toeizan.js as
// Module.toeizanPage; these are the calls into it.
// clang-format off
EM_JS(void, page_setup, (int width, int height, int frame_ms), {
    Module.toeizanPage.setup(width, height, frame_ms);
});
EM_JS(void, page_show, (), { Module.toeizanPage.show(); });
// The whole client area, of which only the rectangle x, y, w, h changed.
EM_JS(void, page_draw, (const void* rgba, int size, int x, int y, int w, int h), {
    Module.toeizanPage.draw(HEAPU8.subarray(rgba, rgba + size), x, y, w, h);
});
EM_JS(int, page_next_event, (), { return Module.toeizanPage.nextEvent(); });
// The page's clock, which stands still while the page is hidden.
EM_JS(double, page_now, (), { return Module.toeizanPage.now(); });
EM_JS(void, page_error, (const char* message), { Module.toeizanPage.error(UTF8ToString(message)); });
EM_JS(void, page_ended, (int status), { Module.toeizanPage.ended(status); });
// Resolves at the deadline or at the next input event, whichever is first;
// while the page is hidden, not before it is shown again.
EM_ASYNC_JS(void, page_wait, (int timeout_ms), { await Module.toeizanPage.wait(timeout_ms); });
// Never resolves: the game's stack stays where it ended, using nothing.
EM_ASYNC_JS(void, page_stop, (), { await new Promise(() => {}); });
// clang-format on

namespace toeizan {

namespace {

// Canvas pixels are R, G, B, A bytes: a COLORREF with an opaque alpha.
constexpr std::uint32_t opaque = 0xFF000000;

// The page's input events, as nextEvent() gives them: the kind in the top
// byte, its value below.
enum EventKind : int {
    key_down = 1,       // the browser's key code; bit 16 set for an auto-repeat
    key_up = 2,         // the browser's key code
    pointers_down = 3,  // how many fingers, pens or mouse buttons press the page
    pad_buttons = 4,    // the pad's index in bits 16-23, its buttons held below
    let_go = 5,         // the page lost the focus or was hidden: nothing is held
};
constexpr int repeat_bit = 1 << 16;

// The browser's key codes are Windows virtual-key codes, as the game's are.
// As on the desktop, only characters and Esc reach the game.
std::int16_t game_key_code(int code)
{
    return static_cast<std::int16_t>(code > 0 && code < 128 && (code < 112 || code > 123) ? code : 0);
}

// The standard pad layout: the four face buttons are Space, Back and Start
// are Esc, as on the desktop.
constexpr unsigned face_buttons = 0xF;
constexpr unsigned escape_buttons = (1u << 8) | (1u << 9);

// What a missing or broken face is called on the desktop names a package to
// install; here the file comes with the page.
std::string web_font_error(const std::string& error)
{
    std::string_view why = error;
    if (why.starts_with(missing_face_message))
        why.remove_prefix(std::string_view(missing_face_message).size());
    while (why.starts_with(' '))
        why.remove_prefix(1);
    std::string message = "ゲームのフォント " + std::string(WebPlatform::font_file) +
                          " を読み込めませんでした。ページを読み込み直してください。"
                          " / The game's font " +
                          WebPlatform::font_file + " could not be loaded; reload the page.";
    if (!why.empty())
        message += " " + std::string(why);
    return message;
}

}  // namespace

WebPlatform::WebPlatform(std::optional<std::uint64_t> seed)
    : seed_(seed), client_(static_cast<std::size_t>(client_area::width * client_area::height)), drawn_(client_.size())
{
    page_setup(client_area::width, client_area::height, frame_ms);
    client_area::draw(client_);
    for (auto& p : client_)
        p |= opaque;
}

std::unique_ptr<VerticalFont> WebPlatform::open_font(std::span<const std::string_view> required_texts,
                                                     std::string* error)
{
    // The start-up hands the browser its thread between its long steps, so
    // that the page answers while the face is read and the title drawn.
    page_wait(0);
    auto font = VerticalFont::open_face(program_dir() / font_file, 0, required_texts, error);
    page_wait(0);
    if (!font && error)
        *error = web_font_error(*error);
    return font;
}

void WebPlatform::show_window()
{
    // What was pressed while the game loaded was meant for the page.
    while (page_next_event() >= 0) {
    }
    window_shown_ = true;
}

void WebPlatform::present(const Surface& display)
{
    client_area::copy_display(client_, display);
    for (int y = 0; y < client_area::display_height; ++y) {
        auto* row = client_.data() + (client_area::display_top + y) * client_area::width + client_area::display_left;
        std::for_each(row, row + client_area::display_width, [](std::uint32_t& p) { p |= opaque; });
    }
    // Until the title is complete the page shows its own picture of it.
    if (page_shown_)
        put_changes(false);
    // The browser runs its listeners and paints only when we give it the
    // thread back; a frame that overruns never reaches a wait, so it yields
    // here. Key events wait for the next pump, as on the desktop.
    if (tick_count() - last_yield_ >= static_cast<std::uint32_t>(frame_ms)) {
        page_wait(0);
        last_yield_ = tick_count();
    }
}

void WebPlatform::put_changes(bool all)
{
    // The rows that changed since the last picture, and of them the columns
    // that did; the page puts only that rectangle.
    constexpr int w = client_area::width, h = client_area::height;
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = client_.data() + y * w;
        auto* last = drawn_.data() + y * w;
        int x0 = 0;
        while (x0 < w && !all && row[x0] == last[x0])
            ++x0;
        if (x0 == w)
            continue;
        int x1 = w - 1;
        while (x1 > x0 && !all && row[x1] == last[x1])
            --x1;
        std::copy(row + x0, row + x1 + 1, last + x0);
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (bottom >= 0)
        page_draw(client_.data(), static_cast<int>(client_.size() * sizeof(client_[0])), left, top, right - left + 1,
                  bottom - top + 1);
}

std::uint32_t WebPlatform::tick_count()
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(page_now()));
}

void WebPlatform::read_events()
{
    for (int event; (event = page_next_event()) >= 0;) {
        const int kind = event >> 24;
        const int value = event & 0xFFFFFF;
        switch (kind) {
        case key_down:
            // An auto-repeat carries repeat_bit: no new press.
            keys_down_.insert(value & ~repeat_bit);
            if (value == key_space)
                keyboard_space_ = true;
            break;
        case key_up:
            // A release whose press the game never saw (held while the page
            // loaded, say) was meant for something else.
            if (keys_down_.erase(value) == 0)
                break;
            if (value == key_space)
                keyboard_space_ = false;
            key_ups_.push_back(game_key_code(value));
            break;
        case pointers_down:
            pointer_down_ = value > 0;
            break;
        case pad_buttons: {
            const int pad = value >> 16;
            const unsigned now = static_cast<unsigned>(value & 0xFFFF);
            const unsigned before = pad_buttons_[pad];
            // Start and Back are Esc, heard when they come up, as keys are.
            if ((before & escape_buttons & ~now) != 0)
                key_ups_.push_back(key_escape);
            if (now == 0)
                pad_buttons_.erase(pad);
            else
                pad_buttons_[pad] = now;
            break;
        }
        case let_go:
            keyboard_space_ = pointer_down_ = false;
            keys_down_.clear();
            pad_buttons_.clear();
            break;
        default:
            break;
        }
        follow_space();
    }
}

void WebPlatform::follow_space()
{
    const bool down = keyboard_space_ || pointer_down_ ||
                      std::any_of(pad_buttons_.begin(), pad_buttons_.end(),
                                  [](const auto& pad) { return (pad.second & face_buttons) != 0; });
    if (down && !space_held_)
        space_.press();
    else if (!down && space_held_)
        space_.release();
    space_held_ = down;
}

void WebPlatform::show_page()
{
    if (!window_shown_ || page_shown_)
        return;
    put_changes(true);
    page_show();
    page_shown_ = true;
}

bool WebPlatform::space_key()
{
    read_events();
    return space_.query();
}

void WebPlatform::pump_events(std::uint32_t timeout_ms)
{
    // The first wait for input alone is the title's, complete: the canvas
    // takes the place of the page's picture of it.
    if (timeout_ms == no_timeout)
        show_page();
    // No time-out waits for input alone, with no timer to wake the page; a
    // long deadline is cut to the browser's timer range, and the game's
    // waits loop until their own deadline, so waking early is harmless.
    if (key_ups_.empty())
        page_wait(timeout_ms == no_timeout ? -1 : static_cast<int>(std::min<std::uint32_t>(timeout_ms, 0x7FFFFFFF)));
    last_yield_ = tick_count();
    read_events();
    // Closing the tab ends everything at once; key-ups are the only events
    // the game handles.
    while (!key_ups_.empty()) {
        const std::int16_t key = key_ups_.front();
        key_ups_.pop_front();
        if (handlers_)
            handlers_->on_key_up(key, 0);
    }
}

void WebPlatform::seed_random()
{
    random_.seed(seed_ ? *seed_
                       : static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

void WebPlatform::report_error(const std::string& message)
{
    std::cerr << message << std::endl;
    page_error(message.c_str());
}

void WebPlatform::end_process(int status)
{
    std::cout.flush();
    page_ended(status);
    page_stop();
    __builtin_unreachable();
}

}  // namespace toeizan
