/*
 * Starts SDL's video by trying its drivers one at a time, passing over those that draw to no
 * screen, and joins their refusals into one message for the caller. A driver named in the
 * environment is tried alone, with no second choice.
 */
#include "platform/sdl/video_driver.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace toeizan {

namespace {

bool draws_nowhere(const char* driver)
{
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

// SDL_GetError gives an empty string when no error was set; the fallback then keeps the reason
// from being blank.
std::string sdl_error(const char* fallback)
{
    const char* e = SDL_GetError();
    return e != nullptr && *e != '\0' ? e : fallback;
}

}  // namespace

bool start_video(std::string* reason)
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && *asked != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        *reason = sdl_error("SDL could not start its video");
        return false;
    }
    // One real driver after another, in SDL's own order; each says why it
    // cannot run.
    std::string why;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || draws_nowhere(driver))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        // Drops any older error, so that the text gathered below belongs to this driver.
        SDL_ClearError();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        why += (why.empty() ? "" : "; ") + sdl_error((std::string(driver) + " not available").c_str());
    }
    // Otherwise the last driver tried would stay forced.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == '\0')
        why += (why.empty() ? "" : "; ") + std::string("DISPLAY is not set");
    *reason = why.empty() ? "SDL has no video driver that shows windows" : why;
    return false;
}

}  // namespace toeizan
