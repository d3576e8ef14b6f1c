#pragma once

#include <cstdint>
#include <span>
#include <string>

struct SDL_Window;
struct SDL_PixelFormat;
struct SDL_Renderer;
struct SDL_Texture;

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

// Columns [left, left + columns) of rows [first, first + count).
struct PictureRect {
    int left;
    int first;
    int columns;
    int count;
};

// Pixels to draw into: a window's framebuffer or a locked part of a texture,
// whose first byte is the pixel at (x0, y0) of the whole.
struct PictureTarget {
    std::uint8_t* pixels;
    int pitch;
    const SDL_PixelFormat* format;
    int x0;
    int y0;
};

// Copies the part r of the picture (COLORREF pixels, rows of width) to its
// place, each pixel repeated zoom times across and each row zoom times
// down: nearest neighbour at a whole zoom, so every pixel stays a crisp
// square. A format with other than 8 bits a colour goes through SDL's
// conversion; false, with SDL's reason in SDL_GetError, if SDL cannot
// convert to it.
bool draw_picture_rect(const PictureTarget& t, std::span<const std::uint32_t> picture, int width,
                       const PicturePlace& place, const PictureRect& r);

// Draws pictures (COLORREF pixels, rows of width) into a window, every pixel
// a square at the place's zoom, and makes them visible. Through the window's
// own framebuffer where SDL has one (shared memory on X11); where it has
// none (Wayland, with Debian 12's SDL) through SDL's renderer and a
// streaming texture of the window's size. The pixels come out the same.
class WindowPicture {
public:
    explicit WindowPicture(SDL_Window* window) : window_(window) {}
    ~WindowPicture();
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    // With only, just that part of the picture is copied and shown; without,
    // the whole window, black outside the picture. Returns false, with SDL's
    // words in *error, when the window cannot be drawn.
    bool paint(std::span<const std::uint32_t> picture, int width, int height, const PictureRect* only,
               std::string* error);

private:
    bool paint_texture(std::span<const std::uint32_t> picture, int width, int height, const PictureRect* only);

    SDL_Window* window_;
    SDL_Renderer* renderer_ = nullptr;  // none while the framebuffer serves
    SDL_Texture* texture_ = nullptr;
    int texture_w_ = 0;
    int texture_h_ = 0;
};

}  // namespace toeizan
