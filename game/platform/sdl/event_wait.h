#pragma once

struct SDL_Window;
#ifndef _WIN32
struct _XDisplay;
#endif

namespace toeizan {

// Sleeps until the window system has something for the game. On X11 it
// waits on the connection itself: SDL's own wait can miss an event that Xlib
// has already read off the socket, and would then sleep through it.
class EventWait {
public:
    explicit EventWait(SDL_Window* window);
    ~EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    // Pumps SDL's events until its queue holds one (true) or timeout_ms has
    // passed (false); a negative timeout waits as long as it takes. With
    // pads open it looks at them often: SDL reads them only when it pumps.
    bool wait(int timeout_ms, bool pads_open);

private:
    // How long one sleep may last: pads are read only when SDL pumps, and a
    // new device node needs SDL to look again once udev has set it up.
    int slice(int left, bool pads_open);
    // One sleep of wait(), the system's own: until something may have come
    // or left ms have passed (-1: no end). event_wait_x11.cpp and
    // event_wait_win.cpp give it, event_wait.cpp the loop around it.
    void sleep_once(int left, bool pads_open);

#ifndef _WIN32
    _XDisplay* display_ = nullptr;  // null: not X11, SDL's own wait
    int fd_ = -1;
    int devices_ = -1;           // inotify on /dev/input, where pads appear
    unsigned settle_until_ = 0;  // ticks until which a new device is looked for
#endif
    // Windows needs nothing kept: SDL's own wait sleeps on the message queue,
    // and the system tells SDL of new pads.
};

}  // namespace toeizan
