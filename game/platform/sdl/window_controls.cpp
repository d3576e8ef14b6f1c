/*
 * Picks the window's own shortcuts out of the key presses, carries them out, and hides a resting
 * pointer in full screen. A press is first matched to an action; the keys involved are then
 * remembered in a set, so that their releases can be claimed later. Full screen and zoom share one
 * flag: while it is set, zoom requests change nothing. The pointer works on time alone: movement
 * stamps the clock, and a polling call compares that stamp with the present and tells the caller
 * how long to wait.
 */
#include "platform/sdl/window_controls.h"

#include "platform/sdl/window_system.h"

#include <algorithm>

namespace toeizan {

namespace {

// A pointer at rest this long disappears in full screen.
constexpr Uint32 pointer_rest_ms = 2000;

}  // namespace

// The window is not resized here, so zoom must be the scale it already has. The client size is
// that of zoom 1 and must not be zero, since set_zoom divides by it.
WindowControls::WindowControls(SDL_Window* window, int client_width, int client_height, int zoom)
    : window_(window), width_(client_width), height_(client_height), zoom_(zoom)
{
}

bool WindowControls::key_down(const SDL_KeyboardEvent& key)
{
    const SDL_Keycode sym = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    enum class Act { none, full_screen, zoom_in, zoom_out } act = Act::none;
    if (sym == SDLK_F11 || (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)))
        act = Act::full_screen;
    // A Japanese keyboard's + is Shift and its ; key, which SDL names by the
    // key's unshifted character.
    else if (ctrl && (sym == SDLK_EQUALS || sym == SDLK_PLUS || sym == SDLK_KP_PLUS || sym == SDLK_SEMICOLON))
        act = Act::zoom_in;
    else if (ctrl && (sym == SDLK_MINUS || sym == SDLK_KP_MINUS))
        act = Act::zoom_out;
    if (act == Act::none)
        return false;

    swallowed_.insert(key.keysym.scancode);
    const Uint8* held = SDL_GetKeyboardState(nullptr);
    // All four are checked whichever shortcut acted, so F11 pressed with Ctrl down claims Ctrl's
    // release too. Shift's release is not claimed.
    for (SDL_Scancode m : {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL})
        if (held[m])
            swallowed_.insert(m);

    // A held key repeats: the zoom may step on, full screen must not flicker.
    if (act == Act::full_screen && !key.repeat)
        toggle_full_screen();
    else if (act == Act::zoom_in)
        set_zoom(zoom_ + 1);
    else if (act == Act::zoom_out)
        set_zoom(zoom_ - 1);
    return true;
}

bool WindowControls::swallow_key_up(const SDL_KeyboardEvent& key)
{
    // Erasing makes a claim good for one release; the next one returns false unless the key was
    // claimed anew.
    return swallowed_.erase(key.keysym.scancode) != 0;
}

void WindowControls::toggle_full_screen()
{
    // The desktop's own resolution: no mode change, the window just covers
    // the screen, and leaving gives it back its size and place.
    if (!full_screen_ && !has_window_manager(window_)) {
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) != 0)
            return;
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_SetWindowSize(window_, screen.w, screen.h);
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        by_hand_ = full_screen_ = true;
    } else if (by_hand_) {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        by_hand_ = full_screen_ = false;
    } else if (SDL_SetWindowFullscreen(window_, full_screen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
        // Flipped only once SDL has agreed, so a refused request leaves the flag as it was.
        full_screen_ = !full_screen_;
        // Windows gives the window SDL's own frame back on leaving.
        if (!full_screen_)
            ask_for_fixed_frame(window_);
    }
    pointer_moved();
}

void WindowControls::set_zoom(int zoom)
{
    if (full_screen_)
        return;
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    const int room_w = usable.w - left - right;
    const int room_h = usable.h - top - bottom;
    // A 640 x 480 client with 1920 x 1010 of room gets min(3, 2) = 2. The floor of 1 also keeps
    // the bounds of the clamp below in order.
    const int largest = std::max(1, std::min(room_w / width_, room_h / height_));
    zoom = std::clamp(zoom, 1, largest);
    if (zoom == zoom_)
        return;

    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    const int new_w = width_ * zoom, new_h = height_ * zoom;
    // Centred where it was, moved only as far as staying on the screen asks.
    const int cx = x + w / 2, cy = y + h / 2;
    // Doubling a 640 wide window at x 1500, on a 1920 wide area without borders: the centre is
    // 1820, the wanted left 1180, the limit 640, so it lands at 640. The inner max keeps clamp's
    // bounds in order when the window is wider than the area; it then starts at the left edge.
    const int nx =
        std::clamp(cx - new_w / 2, usable.x + left, std::max(usable.x + left, usable.x + usable.w - right - new_w));
    const int ny =
        std::clamp(cy - new_h / 2, usable.y + top, std::max(usable.y + top, usable.y + usable.h - bottom - new_h));
    zoom_ = zoom;
    SDL_SetWindowSize(window_, new_w, new_h);
    SDL_SetWindowPosition(window_, nx, ny);
}

void WindowControls::pointer_moved()
{
    pointer_moved_at_ = SDL_GetTicks();
    if (!pointer_shown_) {
        SDL_ShowCursor(SDL_ENABLE);
        pointer_shown_ = true;
    }
}

int WindowControls::hide_pointer_when_due()
{
    if (!full_screen_) {
        if (!pointer_shown_) {
            SDL_ShowCursor(SDL_ENABLE);
            pointer_shown_ = true;
        }
        return -1;
    }
    if (!pointer_shown_)
        return -1;
    // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 704 gives
    // 1000.
    const Uint32 rested = SDL_GetTicks() - pointer_moved_at_;
    if (rested >= pointer_rest_ms) {
        SDL_ShowCursor(SDL_DISABLE);
        pointer_shown_ = false;
        return -1;
    }
    return static_cast<int>(pointer_rest_ms - rested);
}

}  // namespace toeizan
