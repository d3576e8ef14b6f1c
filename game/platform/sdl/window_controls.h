#pragma once

#include <SDL.h>

#include <set>

namespace toeizan {

// The keys that belong to the window rather than to the game: F11 or
// Alt+Enter for full screen, Ctrl and + or - for the zoom, and hiding the
// pointer in full screen. They act inside the event pump and never reach the
// game's handlers, so a frame, a wait or a wait for Space goes on unaware.
class WindowControls {
public:
    WindowControls(SDL_Window* window, int client_width, int client_height, int zoom);

    // A key went down: true when it was one of ours, done already. Its
    // release, and that of the modifiers held for it, are then swallowed.
    bool key_down(const SDL_KeyboardEvent& key);
    // A key came up: true when the game must not hear of it.
    bool swallow_key_up(const SDL_KeyboardEvent& key);

    void pointer_moved();
    // Hides the pointer when it has rested long enough; returns how long the
    // event wait may sleep before it is due again, or -1.
    int hide_pointer_when_due();

    bool full_screen() const { return full_screen_; }
    int zoom() const { return zoom_; }

private:
    void toggle_full_screen();
    void set_zoom(int zoom);

    SDL_Window* window_;
    int width_;
    int height_;
    int zoom_;
    bool full_screen_ = false;
    // Without a window manager nobody answers SDL's full-screen request:
    // the window is then laid over the screen by hand, and this is where it
    // was.
    bool by_hand_ = false;
    SDL_Rect windowed_{};
    Uint32 pointer_moved_at_ = 0;
    bool pointer_shown_ = true;
    std::set<SDL_Scancode> swallowed_;  // keys whose release is ours
};

}  // namespace toeizan
