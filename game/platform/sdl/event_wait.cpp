/*
 * Pumps SDL and looks at its queue before each sleep, so a sleep that ends early only costs
 * another turn of the loop, and a zero timeout still pumps once.
 */
#include "platform/sdl/event_wait.h"

#include <SDL.h>

namespace toeizan {

bool EventWait::wait(int timeout_ms, bool pads_open)
{
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
            return true;
        int left = -1;
        if (timeout_ms >= 0) {
            // Unsigned, so it stays right when the tick counter wraps.
            const Uint32 elapsed = SDL_GetTicks() - start;
            if (elapsed >= static_cast<Uint32>(timeout_ms))
                return false;
            left = timeout_ms - static_cast<int>(elapsed);
        }
        sleep_once(left, pads_open);
    }
}

}  // namespace toeizan
