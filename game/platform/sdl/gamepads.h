#pragma once

#include <cstdint>
#include <map>

struct _SDL_GameController;
union SDL_Event;

namespace toeizan {

// Game controllers through SDL: any face button is Space, Start or Back is
// Esc. Pads may come and go while the game runs; one pulled out while a
// button is held lets go of it.
class Gamepads {
public:
    Gamepads() = default;
    ~Gamepads() { stop(); }
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Starts SDL's controller support; the pads already plugged in arrive
    // as events.
    void start();
    // Closes every pad; before SDL_Quit, which would leave them dangling.
    void stop();

    // Follows the face buttons as events arrive, including those a key
    // query pumps. Returns true when the event was a pad's.
    bool track(const SDL_Event& event);
    // A face button is held on some pad.
    bool space_down() const;
    bool any_open() const { return !open_.empty(); }

    // Opens and closes pads, from the event pump. Returns true when an Esc
    // button was released.
    bool handle(const SDL_Event& event);

private:
    bool started_ = false;
    // By SDL's joystick instance id.
    std::map<std::int32_t, _SDL_GameController*> open_;
    std::map<std::int32_t, unsigned> held_;  // face buttons held, one bit each
};

}  // namespace toeizan
