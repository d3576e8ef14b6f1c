/*
 * Follows SDL game controllers through two separate looks at the same events: track records which
 * face buttons are held, for space_down to read, while handle opens and closes the pads and spots
 * the release of an Esc button. Both maps are keyed by instance id, but each call clears only its
 * own, so a removal event has to reach both.
 */
#include "platform/sdl/gamepads.h"

#include <SDL.h>

namespace toeizan {

namespace {

bool is_face(Uint8 button)
{
    return button == SDL_CONTROLLER_BUTTON_A || button == SDL_CONTROLLER_BUTTON_B ||
           button == SDL_CONTROLLER_BUTTON_X || button == SDL_CONTROLLER_BUTTON_Y;
}

bool is_escape(Uint8 button)
{
    return button == SDL_CONTROLLER_BUTTON_START || button == SDL_CONTROLLER_BUTTON_BACK;
}

}  // namespace

void Gamepads::stop()
{
    for (auto& [id, pad] : open_)
        SDL_GameControllerClose(pad);
    open_.clear();
    held_.clear();
}

void Gamepads::start()
{
    if (started_)
        return;
    started_ = true;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::track(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (is_face(event.cbutton.button)) {
            unsigned& held = held_[event.cbutton.which];
            // One bit a button, so letting go of A while B is still down keeps the pad's value
            // nonzero and Space held.
            const unsigned bit = 1u << event.cbutton.button;
            held = event.type == SDL_CONTROLLERBUTTONDOWN ? held | bit : held & ~bit;
        }
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        // Whatever it held is let go.
        held_.erase(event.cdevice.which);
        return true;
    default:
        return false;
    }
}

bool Gamepads::space_down() const
{
    for (const auto& [id, held] : held_)
        if (held != 0)
            return true;
    return false;
}

bool Gamepads::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // which is the device index here, the instance id everywhere else.
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            // A pad that is already open yields the same id again. SDL counts the opens of a
            // controller, so closing the extra one leaves the stored pointer valid.
            if (!open_.emplace(id, pad).second)
                SDL_GameControllerClose(pad);
        }
        return false;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = open_.find(event.cdevice.which); it != open_.end()) {
            SDL_GameControllerClose(it->second);
            open_.erase(it);
        }
        return false;
    case SDL_CONTROLLERBUTTONUP:
        return is_escape(event.cbutton.button);
    default:
        return false;
    }
}

}  // namespace toeizan
