#include "platform/sdl/event_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace toeizan {

namespace {

// Pads are read this often while one is plugged in: about a USB pad's own
// rate.
constexpr int pad_poll_ms = 8;
// After a device node appears, SDL looks for it this often for this long.
constexpr int settle_poll_ms = 50;
constexpr Uint32 settle_ms = 2000;

}  // namespace

EventWait::~EventWait()
{
    if (devices_ >= 0)
        close(devices_);
}

int EventWait::slice(int left, bool pads_open)
{
    int most = -1;
    if (pads_open)
        most = pad_poll_ms;
    else if (static_cast<Sint32>(settle_until_ - SDL_GetTicks()) > 0)
        most = settle_poll_ms;
    if (most < 0)
        return left;
    return left < 0 ? most : std::min(left, most);
}

EventWait::EventWait(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        display_ = info.info.x11.display;
        fd_ = ConnectionNumber(display_);
    }
    devices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (devices_ >= 0 && inotify_add_watch(devices_, "/dev/input", IN_CREATE | IN_ATTRIB) < 0) {
        close(devices_);
        devices_ = -1;
    }
}

void EventWait::sleep_once(int left, bool pads_open)
{
    if (!display_) {
        SDL_WaitEventTimeout(nullptr, left < 0 ? -1 : std::max(1, left));
        return;
    }
    // Xlib may hold events it read while waiting for a reply: the socket
    // would stay quiet about those.
    if (XEventsQueued(display_, QueuedAfterFlush) > 0)
        return;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {devices_, POLLIN, 0}};
    if (poll(fds, devices_ >= 0 ? 2 : 1, slice(left, pads_open)) > 0 && (fds[1].revents & POLLIN) != 0) {
        char buffer[4096];
        while (read(devices_, buffer, sizeof buffer) > 0) {
        }
        settle_until_ = SDL_GetTicks() + settle_ms;
    }
}

}  // namespace toeizan
