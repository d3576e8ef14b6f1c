#include "platform/sdl/window_system.h"

#include "platform/sdl/video_driver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

namespace toeizan {

// SDL's fixed-size window has a thin frame already; the minimise and
// maximise boxes go.
void ask_for_fixed_frame(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return;
    HWND hwnd = info.info.win.window;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    // The frame is cached until the window is told it changed.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Windows itself honours full screen.
bool has_window_manager(SDL_Window* /*window*/)
{
    return true;
}

// Windows' input methods have no compose table.
ComposeTableAside::ComposeTableAside() : users_own_(false) {}
ComposeTableAside::~ComposeTableAside() = default;
void ComposeTableAside::for_driver(std::string_view /*driver*/) {}

}  // namespace toeizan
