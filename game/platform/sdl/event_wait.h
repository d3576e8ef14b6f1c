#pragma once

struct SDL_Window;
struct _XDisplay;

namespace toeizan {

// Sleeps until the window system has something for the game. On X11 it
// waits on the connection itself: SDL's own wait can miss an event that Xlib
// has already read off the socket, and would then sleep through it.
class EventWait {
public:
    explicit EventWait(SDL_Window* window);

    // Pumps SDL's events until its queue holds one (true) or timeout_ms has
    // passed (false); a negative timeout waits as long as it takes.
    bool wait(int timeout_ms);

private:
    _XDisplay* display_ = nullptr;  // null: not X11, SDL's own wait
    int fd_ = -1;
};

}  // namespace toeizan
