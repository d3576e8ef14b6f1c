#include "platform/sdl/window_system.h"

#include "platform/sdl/video_driver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace toeizan {

namespace {

// The window a window's _NET_SUPPORTING_WM_CHECK names, or None.
Window check_window(Display* display, Window of, Atom check)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return named;
}

int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

// A window manager runs when the root names a window that names itself (one
// that has quit leaves the root's property behind, naming a window long
// gone). Off X11 the compositor always honours full screen.
bool has_window_manager(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = check_window(display, DefaultRootWindow(display), check);
    if (named == None)
        return false;
    XSync(display, False);
    auto* previous = XSetErrorHandler(ignore_error);
    const bool alive = check_window(display, named, check) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    return alive;
}

// SDL's events say it all: X has no window of no size.
bool out_of_sight(SDL_Window* /*window*/)
{
    return false;
}

// X11 window managers read the Motif hints.
void ask_for_fixed_frame(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    constexpr unsigned long functions_and_decorations = 1 | 2;
    constexpr unsigned long move = 4, close = 32;
    constexpr unsigned long border = 2, title = 8, menu = 16;
    const unsigned long hints[5] = {functions_and_decorations, move | close, border | title | menu, 0, 0};
    Display* display = info.info.x11.display;
    const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

ComposeTableAside::ComposeTableAside() : users_own_(std::getenv("XCOMPOSEFILE") != nullptr) {}

ComposeTableAside::~ComposeTableAside()
{
    for_driver({});
}

void ComposeTableAside::for_driver(std::string_view driver)
{
    const bool wanted = !users_own_ && driver == "x11";
    if (wanted && !set_)
        setenv("XCOMPOSEFILE", "/dev/null", 1);
    else if (!wanted && set_)
        unsetenv("XCOMPOSEFILE");
    set_ = wanted;
}

}  // namespace toeizan
