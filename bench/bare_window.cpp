// The baseline for the game's start-up, memory and frame figures: the least
// an SDL program can do to show the game's window. It opens a window of the
// same size, at the same zoom, on the same present path (the window's own
// framebuffer), presents one black frame and waits for events.
//   toeizan-bare-window [--frames]
// --frames presents a black frame every 66 ms, as the game does during an
// attempt, until it is closed.
#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int client_width = 275;
constexpr int client_height = 227;

int choose_zoom()
{
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    return std::max(1, std::min(usable.w / 3 / client_width, usable.h / 3 / client_height));
}

void present_black(SDL_Window* window)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool frames = argc > 1 && std::strcmp(argv[1], "--frames") == 0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    const int zoom = choose_zoom();
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, client_width * zoom,
                                          client_height * zoom, SDL_WINDOW_HIDDEN);
    if (!window)
        return 1;
    SDL_ShowWindow(window);
    present_black(window);

    Uint32 frame_start = SDL_GetTicks();
    for (;;) {
        SDL_Event event;
        const int got =
            frames ? SDL_WaitEventTimeout(
                         &event, static_cast<int>(std::max<Sint64>(1, 66 - Sint64{SDL_GetTicks() - frame_start})))
                   : SDL_WaitEvent(&event);
        if (got && event.type == SDL_QUIT)
            break;
        if (got && event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            present_black(window);
        if (frames && SDL_GetTicks() - frame_start >= 66) {
            frame_start = SDL_GetTicks();
            present_black(window);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
