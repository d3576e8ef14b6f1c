#pragma once

struct SDL_Window;

namespace toeizan {

// What the SDL platform asks of the window system beneath SDL, one file per
// system: X11 (window_system_x11.cpp) and Windows (window_system_win.cpp).

// A fixed dialog-like frame: move and close, no resizing, no minimise or
// maximise button. SDL has no call for it.
void ask_for_fixed_frame(SDL_Window* window);

// Whether a window manager runs that could honour a full-screen request.
bool has_window_manager(SDL_Window* window);

// Whether the system says the shown window is out of sight where SDL's
// minimised and hidden events may not: on Windows an iconic window or a
// zero client area.
bool out_of_sight(SDL_Window* window);

// ComposeTableAside (video_driver.h) is defined here too: only X11 has
// compose tables.

}  // namespace toeizan
