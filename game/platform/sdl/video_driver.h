#pragma once

#include <string>

namespace toeizan {

// Starts SDL's video on a driver that shows windows to someone. SDL would fall
// back to its invisible offscreen or dummy driver when there is no display,
// and the game would sit on a screen nobody sees; those are used only when
// the user's own SDL_VIDEODRIVER asks for one. On failure returns false and
// says why in *reason, never empty.
bool start_video(std::string* reason);

}  // namespace toeizan
