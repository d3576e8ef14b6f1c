#include "platform/sdl/event_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

namespace toeizan {

EventWait::EventWait(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        display_ = info.info.x11.display;
        fd_ = ConnectionNumber(display_);
    }
}

bool EventWait::wait(int timeout_ms)
{
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
            return true;
        int left = -1;
        if (timeout_ms >= 0) {
            const Uint32 elapsed = SDL_GetTicks() - start;
            if (elapsed >= static_cast<Uint32>(timeout_ms))
                return false;
            left = timeout_ms - static_cast<int>(elapsed);
        }
        if (!display_) {
            SDL_WaitEventTimeout(nullptr, left < 0 ? -1 : std::max(1, left));
            continue;
        }
        // Xlib may hold events it read while waiting for a reply: the socket
        // would stay quiet about those.
        if (XEventsQueued(display_, QueuedAfterFlush) > 0)
            continue;
        pollfd x{fd_, POLLIN, 0};
        poll(&x, 1, left);
    }
}

}  // namespace toeizan
