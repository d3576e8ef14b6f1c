#include "platform/sdl/sdl_platform.h"

#include "platform/client_area.h"
#include "platform/font_match.h"
#include "platform/program_dir.h"
#include "platform/sdl/event_wait.h"
#include "platform/sdl/message_box.h"
#include "platform/sdl/video_driver.h"
#include "platform/sdl/window_controls.h"
#include "platform/sdl/window_picture.h"
#include "platform/sdl/window_system.h"
#include "platform/surface.h"
#include "toeizan_icon.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>

namespace toeizan {

namespace {

using client_area::display_height;
using client_area::display_left;
using client_area::display_top;
using client_area::display_width;

// Largest whole zoom at which the client area takes at most a third of the
// usable screen both ways; 1 on anything up to about 1920 x 1080.
int choose_zoom()
{
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    const int zx = usable.w / 3 / SdlPlatform::client_width;
    const int zy = usable.h / 3 / SdlPlatform::client_height;
    return std::max(1, std::min(zx, zy));
}

// The game's key codes for a released key: Esc, Space, and letters and
// digits as their upper-case characters. Only Esc matters to the game.
std::int16_t key_code(SDL_Keycode sym)
{
    if (sym >= 'a' && sym <= 'z')
        return static_cast<std::int16_t>(sym - 'a' + 'A');
    if (sym >= 0 && sym < 128)
        return static_cast<std::int16_t>(sym);
    return 0;
}

std::int16_t shift_state(Uint16 mod)
{
    std::int16_t s = 0;
    if (mod & KMOD_SHIFT)
        s |= 1;
    if (mod & KMOD_CTRL)
        s |= 2;
    if (mod & KMOD_ALT)
        s |= 4;
    return s;
}

}  // namespace

SdlPlatform::SdlPlatform(const char* caption, std::optional<std::uint64_t> seed)
    : caption_(caption), client_(static_cast<std::size_t>(client_width * client_height)), seed_(seed)
{
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Present through the window's own framebuffer, not a GPU renderer:
    // without a GPU, SDL's OpenGL one is Mesa's software rasteriser, dozens
    // of threads and tens of MiB for a 275 x 227 picture. Only where there is
    // no framebuffer (Wayland) does the picture go through a renderer. A
    // normal-priority hint, so SDL_FRAMEBUFFER_ACCELERATION in the
    // environment still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a display the game can still say what is wrong on standard
    // error; the window is needed only once the title is shown.
    {
        // The outermost scope around SDL's start-up: everything SDL reads
        // the environment for, the window's input context too, must lie
        // inside it, and nothing after it may see the changed environment.
        ComposeTableAside compose;
        video_ = start_video(&no_window_reason_, compose) && open_window();
    }
    if (!video_ && no_window_reason_.empty())
        no_window_reason_ = *SDL_GetError() != '\0' ? SDL_GetError() : "SDL gave no reason";

    client_area::draw(client_);
}

SdlPlatform::~SdlPlatform()
{
    if (video_) {
        SDL_DelEventWatch(&SdlPlatform::watch_keys, this);
        pads_.stop();
        picture_.reset();
        SDL_DestroyWindow(window_);
    }
    SDL_Quit();
}

bool SdlPlatform::open_window()
{
    zoom_ = choose_zoom();
    window_ = SDL_CreateWindow(caption_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, client_width * zoom_,
                               client_height * zoom_, SDL_WINDOW_HIDDEN);
    if (!window_)
        return false;
    ask_for_fixed_frame(window_);
    // SDL copies the icon's pixels; it only wants a non-const pointer.
    if (SDL_Surface* icon =
            SDL_CreateRGBSurfaceFrom(const_cast<std::uint32_t*>(icon::argb), icon::width, icon::height, 32,
                                     icon::width * 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
    SDL_AddEventWatch(&SdlPlatform::watch_keys, this);
    events_ = std::make_unique<EventWait>(window_);
    picture_ = std::make_unique<WindowPicture>(window_);
    controls_ = std::make_unique<WindowControls>(window_, client_width, client_height, zoom_);
    return true;
}

std::filesystem::path SdlPlatform::program_dir()
{
    if (auto dir = running_program_dir())
        return *dir;
    std::filesystem::path dir;
    if (char* base = SDL_GetBasePath()) {
        dir = base;
        SDL_free(base);
    }
    return dir;
}

std::unique_ptr<VerticalFont> SdlPlatform::open_font(std::span<const std::string_view> required_texts,
                                                     std::string* error)
{
    return match_vertical_font(required_texts, error);
}

void SdlPlatform::show_window()
{
    if (!video_) {
        report_error("ウィンドウを開けません / cannot open a window: " + no_window_reason_);
        end_process(1);
    }
    redraw();
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

void SdlPlatform::present(const Surface& display)
{
    // Only what differs from the picture shown last is copied and painted:
    // most frames change the leaf and the player alone. Row by row, the
    // first and last differing columns; the rest of a row is equal already.
    const int w = std::min(display.width(), display_width);
    const int h = std::min(display.height(), display_height);
    const auto pixels = display.pixels();
    int x0 = w, x1 = 0, y0 = h, y1 = 0;
    for (int y = 0; y < h; ++y) {
        const auto now = pixels.subspan(static_cast<std::size_t>(y * display.width()), static_cast<std::size_t>(w));
        const auto shown = client_.begin() + (display_top + y) * client_width + display_left;
        const auto first = std::mismatch(now.begin(), now.end(), shown).first;
        if (first == now.end())
            continue;
        const auto last = std::mismatch(now.rbegin(), now.rend(), std::make_reverse_iterator(shown + w)).first.base();
        const int a = static_cast<int>(first - now.begin());
        const int b = static_cast<int>(last - now.begin());
        std::copy(first, last, shown + a);
        x0 = std::min(x0, a);
        x1 = std::max(x1, b);
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    if (x0 >= x1)
        return;
    const PictureRect changed{display_left + x0, display_top + y0, x1 - x0, y1 - y0};
    paint(&changed);
}

void SdlPlatform::redraw()
{
    paint(nullptr);
}

void SdlPlatform::paint(const PictureRect* only)
{
    if (!video_)
        return;
    std::string why;
    if (picture_->paint(client_, client_width, client_height, only, &why))
        return;
    // Nothing more can be shown, and a game nobody sees must not go on.
    report_error("ウィンドウに描けません / cannot draw the window: " + why);
    end_process(1);
}

std::uint32_t SdlPlatform::tick_count()
{
    // The clock stands still while the window is minimised or hidden, so
    // that the game goes on from the same frame once it is back.
    return (away_ ? away_at_ : SDL_GetTicks()) - time_away_;
}

void SdlPlatform::follow_sight()
{
    set_away(minimised_ || hidden_ || out_of_sight(window_));
}

void SdlPlatform::set_away(bool away)
{
    if (away == away_)
        return;
    if (away)
        away_at_ = SDL_GetTicks();
    else
        time_away_ += SDL_GetTicks() - away_at_;
    away_ = away;
    // Its release may have gone to another window meanwhile.
    keyboard_space_ = false;
    follow_space();
}

int SdlPlatform::watch_keys(void* self, SDL_Event* event)
{
    auto* p = static_cast<SdlPlatform*>(self);
    if ((event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) && event->key.keysym.sym == SDLK_SPACE) {
        if (event->type == SDL_KEYUP)
            p->keyboard_space_ = false;
        else if (!event->key.repeat)
            p->keyboard_space_ = true;
        p->follow_space();
    } else if (p->pads_.track(*event)) {
        p->follow_space();
    }
    return 0;
}

void SdlPlatform::follow_space()
{
    const bool down = keyboard_space_ || pads_.space_down();
    if (down && !space_held_)
        space_.press();
    else if (!down && space_held_)
        space_.release();
    space_held_ = down;
}

bool SdlPlatform::space_key()
{
    // Brings new events into the queue; the watch updates the key state as
    // they arrive, and the handlers wait for the next pump.
    if (video_)
        SDL_PumpEvents();
    return space_.query();
}

void SdlPlatform::pump_events(std::uint32_t timeout_ms)
{
    if (!video_)
        return;
    // Pads are looked for once the first screen is up, so that start-up
    // does not wait for them.
    pads_.start();
    int timeout = timeout_ms == no_timeout ? -1 : static_cast<int>(std::min<std::uint32_t>(timeout_ms, 1 << 30));
    // In full screen the sleep ends in time to hide a resting pointer.
    if (const int pointer = controls_->hide_pointer_when_due(); pointer >= 0 && (timeout < 0 || pointer < timeout))
        timeout = pointer;
    // Away, the clock stands still: nothing is due until the window is back.
    if (away_)
        timeout = -1;
    if (events_->wait(timeout, pads_.any_open())) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            handle(event);
    }
    controls_->hide_pointer_when_due();
}

void SdlPlatform::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        if (handlers_)
            handlers_->on_close_request();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && handlers_)
            handlers_->on_close_request();
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            redraw();
        else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED)
            minimised_ = true;
        else if (event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_MAXIMIZED)
            minimised_ = false;
        else if (event.window.event == SDL_WINDOWEVENT_HIDDEN)
            hidden_ = true;
        else if (event.window.event == SDL_WINDOWEVENT_SHOWN)
            hidden_ = false;
        follow_sight();
        break;
    case SDL_KEYDOWN:
        if (controls_->key_down(event.key))
            redraw();
        break;
    case SDL_KEYUP:
        if (handlers_ && !controls_->swallow_key_up(event.key))
            handlers_->on_key_up(key_code(event.key.keysym.sym), shift_state(event.key.keysym.mod));
        break;
    case SDL_MOUSEMOTION:
        controls_->pointer_moved();
        break;
    default:
        // Start and Back are Esc, heard when they come up, as keys are.
        if (pads_.handle(event) && handlers_)
            handlers_->on_key_up(key_escape, 0);
        break;
    }
}

void SdlPlatform::seed_random()
{
    random_.seed(seed_ ? *seed_
                       : static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

void SdlPlatform::report_error(const std::string& message)
{
    std::cerr << message << std::endl;
    if (video_)
        show_error_box(caption_, message);
}

void SdlPlatform::end_process(int status)
{
    if (on_end) {
        const auto call = std::move(on_end);
        on_end = nullptr;
        call();
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace toeizan
