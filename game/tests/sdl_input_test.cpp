// The SDL platform's input in a real window (run under tests/run-in-xvfb):
// a game controller made with SDL's virtual joystick gives the same Space
// states as the keyboard, latch included, the window's own keys never
// reach the game's handlers, and the clock stands still while the window is
// minimised or hidden.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace toeizan {
namespace {

// Keeps the key codes in the order they arrive, so a test can compare the whole list; an empty
// list means that no key-up was passed on.
struct KeyUps final : WindowHandlers {
    std::vector<std::int16_t> keys;
    void on_key_up(std::int16_t key_code, std::int16_t /*shift*/) override { keys.push_back(key_code); }
    void on_close_request() override {}
};

// Only queues the event: SDL copies it, so the local may go out of scope, and the platform learns
// of it when it next takes in events. SDL's own keyboard state is not changed by a pushed event,
// so the modifiers have to travel in the event itself.
void push_key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE)
{
    // Zeroed, so the repeat field stays 0 and a key-down counts as a fresh press.
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

class SdlInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform_.set_handlers(&handlers_);
        platform_.show_window();
        // The first pump starts the controller support.
        platform_.pump_events(0);
    }

    void TearDown() override
    {
        // Goes before the handlers are cleared because unplugging pumps events. The pointer must
        // then be cleared here: handlers_ is declared after platform_ and so is destroyed first,
        // which would leave the platform pointing at a dead object.
        unplug();
        platform_.set_handlers(nullptr);
    }

    void plug()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Full axis and button counts let button() pass a controller button's enum value straight
        // on as the joystick's button index.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device_, 0) << SDL_GetError();
        // The test needs a joystick handle of its own to set buttons. SDL counts the opens of a
        // device, so this one and the platform's are independent.
        pad_ = SDL_JoystickOpen(device_);
        ASSERT_NE(pad_, nullptr) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(device_));
        // The platform opens the controller from its event pump.
        platform_.pump_events(0);
    }

    void unplug()
    {
        // Makes a second call harmless: a U step may already have removed the pad when TearDown
        // comes here.
        if (!pad_)
            return;
        SDL_JoystickClose(pad_);
        // A null pad_ is the mark of "nothing plugged in", which this function and the Space
        // test's loop both check; device_ has no meaning while it is null.
        pad_ = nullptr;
        SDL_JoystickDetachVirtual(device_);
        platform_.pump_events(0);
    }

    // A button change reaches the platform at the next pump, as a real
    // pad's does.
    void button(SDL_GameControllerButton b, bool down)
    {
        SDL_JoystickSetVirtualButton(pad_, b, down ? SDL_PRESSED : SDL_RELEASED);
        // SDL compares the button with its last known state only when it updates. Without an
        // update after each change, the press and release of "Aa" would cancel out and no event
        // would be queued.
        SDL_PumpEvents();
    }

    // Steps, one letter each: K/k keyboard Space down/up, A/a and B/b the
    // pad's south and east buttons, U unplug, R plug in again; 1 and 0 are
    // a query of Space and what it must say.
    std::string run(const std::string& steps)
    {
        std::ostringstream seen;
        for (char c : steps) {
            switch (c) {
            case 'K':
                push_key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE);
                break;
            case 'k':
                push_key(SDL_KEYUP, SDLK_SPACE, SDL_SCANCODE_SPACE);
                break;
            case 'A':
                button(SDL_CONTROLLER_BUTTON_A, true);
                break;
            case 'a':
                button(SDL_CONTROLLER_BUTTON_A, false);
                break;
            case 'B':
                button(SDL_CONTROLLER_BUTTON_B, true);
                break;
            case 'b':
                button(SDL_CONTROLLER_BUTTON_B, false);
                break;
            case 'U':
                unplug();
                break;
            case 'R':
                plug();
                break;
            // The digit makes no difference here: both ask the platform and note its real answer.
            // The digits themselves are picked out by expected() for the comparison.
            case '1':
            case '0':
                // No pump comes before the query, so a script such as "K1" counts on space_key
                // taking in the waiting input itself.
                seen << (platform_.space_key() ? '1' : '0');
                break;
            default:
                ADD_FAILURE() << "no step " << c;
            }
        }
        return seen.str();
    }

    // Keeps the digits alone, in order: "A1B1a1b0" gives "1110".
    static std::string expected(const std::string& steps)
    {
        std::string out;
        for (char c : steps)
            if (c == '0' || c == '1')
                out += c;
        return out;
    }

    SdlPlatform platform_{"sdl input test"};
    KeyUps handlers_;
    int device_ = -1;
    SDL_Joystick* pad_ = nullptr;
};

TEST_F(SdlInput, PadFaceButtonsAreSpaceAndShareItsLatchWithTheKeyboard)
{
    struct Case {
        const char* name;
        std::string steps;
    };
    // The last digit often carries the point of a row. In "K1Aak0" the first query uses up the
    // press; were A taken as a new one while K is down, it would still be latched after k and the
    // 0 would read 1.
    const Case cases[] = {
        {"the keyboard alone", "K11k0"},
        {"held, then released", "A11a0"},
        {"a tap between two queries is seen once", "Aa10"},
        {"another face button is Space too", "B1b0"},
        {"down while either face button is", "A1B1a1b0"},
        {"keyboard then pad: one key, down until both are up", "K1A1k1a0"},
        {"a pad press while the keyboard holds is no new press", "K1Aak0"},
        {"a keyboard tap while the pad holds is no new press", "A1Kk1a0"},
        {"pulled out while held is a release", "A1U0"},
        {"plugged in again, it works at once", "A1U0RA1a0"},
    };
    plug();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that ends unplugged, like "A1U0", leaves the next one without a pad.
        if (!pad_)
            plug();
        EXPECT_EQ(run(c.steps), expected(c.steps)) << c.name << ": " << c.steps;
        // Everything let go between cases.
        run("kab0");
    }
}

TEST_F(SdlInput, StartAndBackAreEscWhenTheyComeUp)
{
    plug();
    // For each button the list must still be empty after the press and hold exactly one key_escape
    // after the release, so acting on the press or on both would fail.
    for (auto b : {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK}) {
        handlers_.keys.clear();
        button(b, true);
        platform_.pump_events(0);
        EXPECT_TRUE(handlers_.keys.empty()) << "held";
        button(b, false);
        platform_.pump_events(0);
        EXPECT_EQ(handlers_.keys, std::vector<std::int16_t>{key_escape});
        // Space covers the face buttons only; a Start or Back press must not stay latched as one.
        EXPECT_FALSE(platform_.space_key());
    }
}

TEST_F(SdlInput, TheWindowsOwnKeysNeverReachTheGame)
{
    struct Chord {
        const char* name;
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Uint16 mod;
    };
    const Chord chords[] = {
        {"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE},
        {"F11 again", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE},
        {"Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT},
        {"Alt+Enter again", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT},
        {"Ctrl+=", SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LCTRL},
        {"Ctrl+Shift+; (a Japanese keyboard's +)", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_LCTRL | KMOD_LSHIFT},
        {"Ctrl+-", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL},
    };
    for (const auto& c : chords) {
        handlers_.keys.clear();
        push_key(SDL_KEYDOWN, c.sym, c.scancode, c.mod);
        push_key(SDL_KEYUP, c.sym, c.scancode, c.mod);
        platform_.pump_events(0);
        EXPECT_TRUE(handlers_.keys.empty()) << c.name;
    }
    // Other keys come through as before, Esc among them.
    handlers_.keys.clear();
    push_key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
    push_key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
    push_key(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    platform_.pump_events(0);
    EXPECT_EQ(handlers_.keys, (std::vector<std::int16_t>{13, key_escape}));
}

TEST_F(SdlInput, TheClockStandsStillWhileTheWindowIsMinimisedOrHidden)
{
    // Steps: M/m minimised and restored, H/h hidden and shown, as SDL's
    // window events say it; then whether the clock moves across a pause.
    // X11 reports an iconified window both hidden and minimised, in either
    // order, and its return likewise.
    struct Case {
        const char* name;
        const char* steps;
        bool runs;
    };
    const Case cases[] = {
        {"minimised", "M", false},
        {"restored", "Mm", true},
        {"hidden", "H", false},
        {"shown again", "Hh", true},
        {"shown but still minimised", "MHh", false},
        {"restored but still hidden", "HMm", false},
        {"back both ways", "HMhm", true},
        {"back the other way round", "MHmh", true},
    };
    const std::pair<char, Uint8> events[] = {{'M', SDL_WINDOWEVENT_MINIMIZED},
                                             {'m', SDL_WINDOWEVENT_RESTORED},
                                             {'H', SDL_WINDOWEVENT_HIDDEN},
                                             {'h', SDL_WINDOWEVENT_SHOWN}};
    for (const auto& c : cases) {
        for (const char* step = c.steps; *step; ++step) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            for (const auto& [letter, event] : events)
                if (letter == *step)
                    e.window.event = event;
            SDL_PushEvent(&e);
            // Away, a pump waits for the next event however long it takes:
            // each pump here has the one just pushed.
            platform_.pump_events(0);
        }
        const std::uint32_t before = platform_.tick_count();
        SDL_Delay(20);
        EXPECT_EQ(platform_.tick_count() != before, c.runs) << c.name << ": " << c.steps;
        // Back in sight for the next case.
        for (const Uint8 event : {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SHOWN}) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = event;
            SDL_PushEvent(&e);
        }
        platform_.pump_events(0);
    }
}

}  // namespace
}  // namespace toeizan
