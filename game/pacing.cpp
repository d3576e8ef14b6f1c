#include "toeizan.h"

namespace toeizan {

void Form1::wait(std::int32_t Bt, std::int32_t Wt)
{
    if (observer_)
        observer_->on_wait();
    for (;;) {
        // Modulo 2^32, so the tick counter's wrap-around does no harm.
        const std::uint32_t elapsed = platform_.tick_count() - static_cast<std::uint32_t>(Bt);
        if (std::int64_t{elapsed} > std::int64_t{Wt})
            return;
        // Sleep in the window system until an event or the deadline instead
        // of spinning a processor core.
        platform_.pump_events(static_cast<std::uint32_t>(std::int64_t{Wt} - elapsed + 1));
    }
}

void Form1::hit_spc()
{
    if (observer_)
        observer_->on_wait_for_space();
    // Release, press, release: a key already held when we start is waited
    // out, so the press that ended one screen never skips the next.
    for (int phase = 0; phase < 3; ++phase) {
        for (;;) {
            const bool first = platform_.space_key();
            const bool second = platform_.space_key();
            const bool keep_waiting = phase == 1 ? !first : second;
            if (!keep_waiting)
                break;
            // Key changes arrive as events, so there is nothing to do until
            // the next one: no wake-ups while a screen waits.
            if (observer_)
                observer_->on_wait();
            platform_.pump_events(Platform::no_timeout);
        }
    }
}

}  // namespace toeizan
