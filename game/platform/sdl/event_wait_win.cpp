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

void EventWait::sleep_once(int left, bool pads_open)
{
    const int most = slice(left, pads_open);
    SDL_WaitEventTimeout(nullptr, most < 0 ? -1 : std::max(1, most));
}

}  // namespace toeizan
