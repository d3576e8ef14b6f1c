#pragma once

#include "surface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace toeizan {

// The game window's client area as both real platforms draw it: the form's
// grey, and the display as a 260 x 212 control at (8, 8) whose 2-pixel
// sunken border leaves the 256 x 208 drawing area inside.
namespace client_area {

constexpr int width = 275;
constexpr int height = 227;
constexpr int display_left = 10;
constexpr int display_top = 10;
// The display's drawing area.
constexpr int display_width = 256;
constexpr int display_height = 208;

constexpr Colorref form_grey = rgb(212, 208, 200);
constexpr Colorref shadow = rgb(128, 128, 128);
constexpr Colorref dark_shadow = rgb(64, 64, 64);
constexpr Colorref highlight = rgb(255, 255, 255);

// The form and the display's frame around a black drawing area, into a
// width x height buffer of COLORREF pixels.
inline void draw(std::span<std::uint32_t> pixels)
{
    std::fill(pixels.begin(), pixels.end(), form_grey);
    auto at = [&](int x, int y) -> std::uint32_t& { return pixels[static_cast<std::size_t>(y * width + x)]; };
    auto frame = [&](int x, int y, int w, int h, Colorref top_left, Colorref bottom_right) {
        for (int i = 0; i < w; ++i) {
            at(x + i, y) = top_left;
            at(x + i, y + h - 1) = bottom_right;
        }
        for (int j = 0; j < h; ++j) {
            at(x, y + j) = top_left;
            at(x + w - 1, y + j) = bottom_right;
        }
        at(x, y + h - 1) = bottom_right;
        at(x + w - 1, y) = bottom_right;
    };
    frame(8, 8, 260, 212, shadow, highlight);
    frame(9, 9, 258, 210, dark_shadow, form_grey);
    for (int y = 0; y < display_height; ++y)
        std::fill_n(pixels.begin() + (display_top + y) * width + display_left, display_width, black);
}

// Copies the display's drawing area into its place in the client area.
inline void copy_display(std::span<std::uint32_t> pixels, const Surface& display)
{
    const int w = std::min(display.width(), display_width);
    const int h = std::min(display.height(), display_height);
    for (int y = 0; y < h; ++y) {
        auto row = display.pixels().subspan(static_cast<std::size_t>(y * display.width()), static_cast<std::size_t>(w));
        std::copy(row.begin(), row.end(), pixels.begin() + (display_top + y) * width + display_left);
    }
}

}  // namespace client_area

}  // namespace toeizan
