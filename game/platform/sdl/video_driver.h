#pragma once

#include <string>
#include <string_view>

namespace toeizan {

// The game composes no text, so the X input method SDL opens needs no
// compose table; reading the locale's, thousands of lines, is the largest
// part of SDL's start-up on X11. Only for X11: on Wayland xkbcommon reads
// the file too, and says it cannot. A user's own XCOMPOSEFILE is kept, and
// programs started later see the environment as it was, once this ends.
class ComposeTableAside {
public:
    ComposeTableAside();
    ~ComposeTableAside();
    ComposeTableAside(const ComposeTableAside&) = delete;
    ComposeTableAside& operator=(const ComposeTableAside&) = delete;

    // Before SDL starts the named driver.
    void for_driver(std::string_view driver);

private:
    bool users_own_;
    bool set_ = false;
};

// Starts SDL's video on a driver that shows windows to someone. SDL would fall
// back to its invisible offscreen or dummy driver when there is no display,
// and the game would sit on a screen nobody sees; those are used only when
// the user's own SDL_VIDEODRIVER asks for one. On failure returns false and
// says why in *reason, never empty.
bool start_video(std::string* reason, ComposeTableAside& compose);

}  // namespace toeizan
