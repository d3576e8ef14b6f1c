#pragma once

struct SDL_Window;

namespace toeizan {

// What the SDL platform asks of the window system beneath SDL, one file per
// system: X11 (window_system_x11.cpp) and Windows (win/window_system_win.cpp).

// A fixed dialog-like frame: move and close, no resizing, no minimise or
// maximise button. SDL has no call for it.
void ask_for_fixed_frame(SDL_Window* window);

// Whether a window manager runs that could honour a full-screen request.
bool has_window_manager(SDL_Window* window);

// The game composes no text, so the input method SDL opens needs no compose
// table; on X11 reading the locale's, thousands of lines, is the largest part
// of SDL's start-up. Only while SDL sets up: a user's own XCOMPOSEFILE is
// kept, and programs started later see the environment as it was.
class WithoutComposeTable {
public:
    WithoutComposeTable();
    ~WithoutComposeTable();
    WithoutComposeTable(const WithoutComposeTable&) = delete;
    WithoutComposeTable& operator=(const WithoutComposeTable&) = delete;

private:
    bool set_ = false;
};

}  // namespace toeizan
