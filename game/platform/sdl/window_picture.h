#pragma once

#include <cstdint>
#include <span>

struct SDL_Window;

namespace toeizan {

// Where a picture of width x height lies in a window: at the largest whole
// zoom that fits, centred. A window made at a whole zoom is filled exactly;
// a full screen gets black bands around the picture.
struct PicturePlace {
    int zoom;
    int x;
    int y;
};
PicturePlace place_picture(int window_width, int window_height, int width, int height);

// Draws the picture (COLORREF pixels, rows of width) onto the window's own
// framebuffer, every pixel a square at the place's zoom, and makes it
// visible. With rows, only picture rows [first, first + count) and columns
// [left, left + columns) are copied and shown; without, the whole window,
// black outside the picture. Returns false when the window has no
// framebuffer to draw on.
struct PictureRect {
    int left;
    int first;
    int columns;
    int count;
};
bool paint_picture(SDL_Window* window, std::span<const std::uint32_t> picture, int width, int height,
                   const PictureRect* only = nullptr);

}  // namespace toeizan
