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

bool unset(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
}

// Why libwayland cannot even look for a compositor, as it would otherwise
// say on standard error before SDL moved on: a relative display name needs
// XDG_RUNTIME_DIR. Empty when it can look.
std::string no_wayland_socket()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!unset("WAYLAND_SOCKET") || (name != nullptr && name[0] == '/') || (runtime != nullptr && runtime[0] == '/'))
        return {};
    return unset("WAYLAND_DISPLAY") ? "no Wayland display" : "WAYLAND_DISPLAY needs XDG_RUNTIME_DIR, which is not set";
}

// SDL says only "x11 not available" when the X server cannot be reached.
std::string driver_failure(const char* driver)
{
    if (std::strcmp(driver, "x11") == 0) {
        if (unset("DISPLAY"))
            return "DISPLAY is not set";
        return std::string("cannot open X display ") + std::getenv("DISPLAY");
    }
    return sdl_error((std::string(driver) + " not available").c_str());
}

}  // namespace

bool start_video(std::string* reason, ComposeTableAside& compose)
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && *asked != '\0') {
        compose.for_driver(asked);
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
        std::string failure;
        if (std::strcmp(driver, "wayland") == 0)
            failure = no_wayland_socket();
        if (failure.empty()) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            SDL_ClearError();
            compose.for_driver(driver);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
                return true;
            failure = driver_failure(driver);
        }
        why += (why.empty() ? "" : "; ") + failure;
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    compose.for_driver({});
    *reason = why.empty() ? "SDL has no video driver that shows windows" : why;
    return false;
}

}  // namespace toeizan
