#include "platform/web/web_platform.h"

#include "platform/vertical_text.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <iostream>

// The page's side of the platform lives in web/toeizan.js as
// Module.toeizanPage; these are the calls into it.
// clang-format off
EM_JS(void, page_show, (), { Module.toeizanPage.show(); });
EM_JS(void, page_draw, (const void* rgba, int width, int height), {
    Module.toeizanPage.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(int, page_space_key, (), { return Module.toeizanPage.spaceKey() ? 1 : 0; });
EM_JS(int, page_next_key_up, (), { return Module.toeizanPage.nextKeyUp(); });
EM_JS(void, page_error, (const char* message), { Module.toeizanPage.error(UTF8ToString(message)); });
EM_JS(void, page_ended, (int status), { Module.toeizanPage.ended(status); });
// Resolves at the deadline or at the next key or touch, whichever is first.
EM_ASYNC_JS(void, page_wait, (int timeout_ms), { await Module.toeizanPage.wait(timeout_ms); });
// Never resolves: the game's stack stays where it ended, using nothing.
EM_ASYNC_JS(void, page_stop, (), { await new Promise(() => {}); });
// clang-format on

namespace toeizan {

namespace {

// One frame of the attempt's pacing: a frame whose drawing took longer than
// this never reaches a wait that pumps, and is made to yield when it
// presents.
constexpr std::uint32_t frame_ms = 66;

// Canvas pixels are R, G, B, A bytes: a COLORREF with an opaque alpha.
constexpr std::uint32_t opaque = 0xFF000000;

}  // namespace

WebPlatform::WebPlatform(std::optional<std::uint64_t> seed)
    : seed_(seed), client_(static_cast<std::size_t>(client_area::width * client_area::height))
{
    client_area::draw(client_);
    for (auto& p : client_)
        p |= opaque;
}

std::unique_ptr<VerticalFont> WebPlatform::open_font(std::span<const std::string_view> required_texts,
                                                     std::string* error)
{
    return VerticalFont::open_face(program_dir() / font_file, 0, required_texts, error);
}

void WebPlatform::show_window()
{
    page_draw(client_.data(), client_area::width, client_area::height);
    page_show();
}

void WebPlatform::present(const Surface& display)
{
    client_area::copy_display(client_, display);
    const std::size_t first = client_area::display_top * client_area::width;
    std::for_each(client_.begin() + static_cast<std::ptrdiff_t>(first),
                  client_.begin() + static_cast<std::ptrdiff_t>(first + 208 * client_area::width),
                  [](std::uint32_t& p) { p |= opaque; });
    page_draw(client_.data(), client_area::width, client_area::height);
    // The browser runs its listeners and paints only when we give it the
    // thread back; an overrunning frame never pumps, so it yields here. Key
    // events wait for the next pump, as on the desktop.
    if (tick_count() - last_yield_ >= frame_ms) {
        page_wait(0);
        last_yield_ = tick_count();
    }
}

std::uint32_t WebPlatform::tick_count()
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

bool WebPlatform::space_key()
{
    return page_space_key() != 0;
}

void WebPlatform::pump_events(std::uint32_t timeout_ms)
{
    page_wait(static_cast<int>(std::min<std::uint32_t>(timeout_ms, 1000)));
    last_yield_ = tick_count();
    // Closing the tab ends everything at once; key-ups are the only events
    // the game handles.
    for (int key; (key = page_next_key_up()) >= 0;) {
        if (handlers_)
            handlers_->on_key_up(static_cast<std::int16_t>(key), 0);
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
