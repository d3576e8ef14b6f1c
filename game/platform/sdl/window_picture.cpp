#include "platform/sdl/window_picture.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace toeizan {

namespace {

// COLORREF (red in the lowest byte) to a framebuffer pixel with 8 bits a
// colour at the given shifts, each pixel repeated zoom times.
inline std::uint32_t framebuffer_pixel(std::uint32_t c, unsigned rs, unsigned gs, unsigned bs, std::uint32_t opaque)
{
    return ((c & 0xFF) << rs) | (((c >> 8) & 0xFF) << gs) | (((c >> 16) & 0xFF) << bs) | opaque;
}

void convert_row(const std::uint32_t* src, int n, int zoom, std::uint32_t opaque, std::uint32_t* out, unsigned rs,
                 unsigned gs, unsigned bs)
{
    for (int x = 0; x < n; ++x) {
        const std::uint32_t p = framebuffer_pixel(src[x], rs, gs, bs, opaque);
        for (int k = 0; k < zoom; ++k)
            *out++ = p;
    }
}

// The usual layouts with their shifts known, so that the zoom-1 loop is
// vectorised: these rows are most of a frame's cost.
template <unsigned rs, unsigned gs, unsigned bs>
void convert_row(const std::uint32_t* __restrict src, int n, int zoom, std::uint32_t opaque,
                 std::uint32_t* __restrict out)
{
    if (zoom == 1) {
        for (int x = 0; x < n; ++x)
            out[x] = framebuffer_pixel(src[x], rs, gs, bs, opaque);
        return;
    }
    convert_row(src, n, zoom, opaque, out, rs, gs, bs);
}

}  // namespace

PicturePlace place_picture(int window_width, int window_height, int width, int height)
{
    const int zoom = std::max(1, std::min(window_width / width, window_height / height));
    return {zoom, (window_width - width * zoom) / 2, (window_height - height * zoom) / 2};
}

bool paint_picture(SDL_Window* window, std::span<const std::uint32_t> picture, int width, int height,
                   const PictureRect* only)
{
    // The window's framebuffer: shared memory on X11, shm on Wayland. SDL
    // makes a new one after a resize, so it is asked for every time.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return false;
    const PicturePlace place = place_picture(surface->w, surface->h, width, height);
    const PictureRect all{0, 0, width, height};
    PictureRect r = only ? *only : all;
    r.left = std::clamp(r.left, 0, width);
    r.first = std::clamp(r.first, 0, height);
    r.columns = std::clamp(r.columns, 0, width - r.left);
    r.count = std::clamp(r.count, 0, height - r.first);

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    if (!only)
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));

    // Each pixel repeated zoom times across and each row zoom times down:
    // nearest neighbour at a whole zoom, so every pixel stays a crisp square.
    const SDL_PixelFormat* f = surface->format;
    const int bpp = f->BytesPerPixel;
    const int zoom = place.zoom;
    // The usual framebuffers hold 8 bits a colour in 32-bit pixels; any
    // other goes through SDL's conversion a row at a time.
    const bool direct = bpp == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
    // Copies, so that the stores into the framebuffer cannot alias them.
    const unsigned rs = f->Rshift, gs = f->Gshift, bs = f->Bshift;
    const std::uint32_t opaque = f->Amask;
    std::vector<std::uint8_t> converted(direct ? 0 : static_cast<std::size_t>(r.columns * bpp));
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = r.first; y < r.first + r.count; ++y) {
        const std::uint32_t* src = picture.data() + static_cast<std::ptrdiff_t>(y) * width + r.left;
        std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(place.y + y * zoom) * surface->pitch +
                            static_cast<std::ptrdiff_t>(place.x + r.left * zoom) * bpp;
        if (direct) {
            auto* out = reinterpret_cast<std::uint32_t*>(row);
            if (rs == 16 && gs == 8 && bs == 0)
                convert_row<16, 8, 0>(src, r.columns, zoom, opaque, out);
            else if (rs == 0 && gs == 8 && bs == 16)
                convert_row<0, 8, 16>(src, r.columns, zoom, opaque, out);
            else
                convert_row(src, r.columns, zoom, opaque, out, rs, gs, bs);
        } else {
            // XBGR8888 pixels are 0x00BBGGRR: our colours as they are.
            SDL_ConvertPixels(r.columns, 1, SDL_PIXELFORMAT_XBGR8888, src, width * 4, f->format, converted.data(),
                              r.columns * bpp);
            std::uint8_t* out = row;
            for (int x = 0; x < r.columns; ++x)
                for (int k = 0; k < zoom; ++k, out += bpp)
                    std::memcpy(out, converted.data() + static_cast<std::ptrdiff_t>(x) * bpp,
                                static_cast<std::size_t>(bpp));
        }
        for (int k = 1; k < zoom; ++k)
            std::memcpy(row + static_cast<std::ptrdiff_t>(k) * surface->pitch, row,
                        static_cast<std::size_t>(r.columns * zoom * bpp));
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);

    if (!only)
        return SDL_UpdateWindowSurface(window) == 0;
    const SDL_Rect shown{place.x + r.left * zoom, place.y + r.first * zoom, r.columns * zoom, r.count * zoom};
    return SDL_UpdateWindowSurfaceRects(window, &shown, 1) == 0;
}

}  // namespace toeizan
