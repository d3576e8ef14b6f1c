#include "platform/sdl/event_wait.h"

#include <SDL.h>

#include <algorithm>

namespace toeizan {

namespace {

// Pads are read this often while one is plugged in: about a USB pad's own
// rate. SDL hears of new pads from the window system by itself.
constexpr int pad_poll_ms = 8;

}  // namespace

// SDL's own wait sleeps in MsgWaitForMultipleObjects: nothing to add.
EventWait::EventWait(SDL_Window* /*window*/) {}

EventWait::~EventWait() = default;

int EventWait::slice(int left, bool pads_open)
{
    if (!pads_open)
        return left;
    return left < 0 ? pad_poll_ms : std::min(left, pad_poll_ms);
}

bool EventWait::wait(int timeout_ms, bool pads_open)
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
        const int sleep = slice(left, pads_open);
        SDL_WaitEventTimeout(nullptr, sleep < 0 ? -1 : std::max(1, sleep));
    }
}

}  // namespace toeizan
