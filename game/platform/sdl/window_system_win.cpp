#include "platform/sdl/window_system.h"

#include "platform/sdl/video_driver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

namespace toeizan {

namespace {

HWND hwnd_of(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return nullptr;
    return info.info.win.window;
}

bool under_wine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

// SDL's fixed-size window has a thin frame already; the minimise and
// maximise boxes go. Under Wine the X window manager draws the frame and
// may minimise any window, but Wine tells the program only when the window
// has the minimise box: there it stays, or the clock would run on while the
// window is away.
void ask_for_fixed_frame(SDL_Window* window)
{
    HWND hwnd = hwnd_of(window);
    if (!hwnd)
        return;
    LONG_PTR boxes = WS_MAXIMIZEBOX | WS_THICKFRAME;
    if (!under_wine())
        boxes |= WS_MINIMIZEBOX;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~boxes);
    // The frame is cached until the window is told it changed.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Whatever minimises a window without a minimise box (another program,
// Show Desktop) leaves it iconic, with no client area.
bool out_of_sight(SDL_Window* window)
{
    HWND hwnd = hwnd_of(window);
    if (!hwnd || !IsWindowVisible(hwnd))
        return false;
    RECT client{};
    return IsIconic(hwnd) || (GetClientRect(hwnd, &client) && IsRectEmpty(&client));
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
