/*
 * Scales a picture by a whole factor and shows it in a window, by one of two routes. Painting
 * tries the window's framebuffer first; if SDL has none, it creates a renderer and keeps to it for
 * the object's life. Both routes work out the place and the clipped part with the same helpers and
 * hand a target to the same drawing function, which is why they agree. The renderer's texture
 * outlives a paint, so a partial paint updates only its own part, but a texture just created
 * forces a full one.
 */
#include "platform/sdl/window_picture.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace toeizan {

namespace {

// COLORREF (red in the lowest byte) to a framebuffer pixel with 8 bits a
// colour at the given shifts, each pixel repeated zoom times.
inline std::uint32_t framebuffer_pixel(std::uint32_t c, unsigned rs, unsigned gs, unsigned bs, std::uint32_t opaque)
{
    // With shifts 16, 8, 0 and opaque 0xFF000000, the colour 0x00332211 (red 0x11) becomes
    // 0xFF112233. For a format without alpha, opaque is 0.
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

// Nothing is checked against bounds here: r must lie inside the picture and its scaled place
// inside the target. The callers below cut r with clipped first.
bool draw_picture_rect(const PictureTarget& t, std::span<const std::uint32_t> picture, int width,
                       const PicturePlace& place, const PictureRect& r)
{
    const SDL_PixelFormat* f = t.format;
    const int bpp = f->BytesPerPixel;
    const int zoom = place.zoom;
    // The usual framebuffers hold 8 bits a colour in 32-bit pixels; any
    // other goes through SDL's conversion a row at a time.
    const bool direct = bpp == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
    // Copies, so that the stores into the framebuffer cannot alias them.
    const unsigned rs = f->Rshift, gs = f->Gshift, bs = f->Bshift;
    const std::uint32_t opaque = f->Amask;
    // One unscaled row in the target's format, reused for each row; empty when pixels are written
    // directly.
    std::vector<std::uint8_t> converted(direct ? 0 : static_cast<std::size_t>(r.columns * bpp));
    for (int y = r.first; y < r.first + r.count; ++y) {
        const std::uint32_t* src = picture.data() + static_cast<std::ptrdiff_t>(y) * width + r.left;
        // Window position less the target's origin. With place.y 20, zoom 2 and y0 40, picture row
        // 10 lands on target row 20 + 20 - 40 = 0.
        std::uint8_t* row = t.pixels + static_cast<std::ptrdiff_t>(place.y + y * zoom - t.y0) * t.pitch +
                            static_cast<std::ptrdiff_t>(place.x + r.left * zoom - t.x0) * bpp;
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
            if (SDL_ConvertPixels(r.columns, 1, SDL_PIXELFORMAT_XBGR8888, src, width * 4, f->format, converted.data(),
                                  r.columns * bpp) != 0)
                return false;
            // Pixels here may be 2 or 3 bytes wide, so they are copied as bytes rather than stored
            // as integers.
            std::uint8_t* out = row;
            for (int x = 0; x < r.columns; ++x)
                for (int k = 0; k < zoom; ++k, out += bpp)
                    std::memcpy(out, converted.data() + static_cast<std::ptrdiff_t>(x) * bpp,
                                static_cast<std::size_t>(bpp));
        }
        // The row is scaled once, then copied zoom - 1 times. Only the part's own width is copied,
        // so pixels to either side keep their values.
        for (int k = 1; k < zoom; ++k)
            std::memcpy(row + static_cast<std::ptrdiff_t>(k) * t.pitch, row,
                        static_cast<std::size_t>(r.columns * zoom * bpp));
    }
    return true;
}

namespace {

// A null part means the whole picture. The corner is clamped before the size, because the size is
// limited by what remains: in a picture 640 wide, left 600 with 100 columns keeps 40.
PictureRect clipped(const PictureRect* only, int width, int height)
{
    PictureRect r = only ? *only : PictureRect{0, 0, width, height};
    r.left = std::clamp(r.left, 0, width);
    r.first = std::clamp(r.first, 0, height);
    r.columns = std::clamp(r.columns, 0, width - r.left);
    r.count = std::clamp(r.count, 0, height - r.first);
    return r;
}

// Returns a copy, since a later SDL call may overwrite SDL's own text, and puts words in place of
// an empty one so that a failure has a reason.
std::string sdl_error()
{
    const char* e = SDL_GetError();
    return e != nullptr && *e != '\0' ? e : "SDL gave no reason";
}

}  // namespace

// A 640 x 480 picture in a 1920 x 1080 window gets zoom min(3, 2) = 2 and the corner (320, 60).
// The picture's sides must not be zero.
PicturePlace place_picture(int window_width, int window_height, int width, int height)
{
    const int zoom = std::max(1, std::min(window_width / width, window_height / height));
    return {zoom, (window_width - width * zoom) / 2, (window_height - height * zoom) / 2};
}

// The texture goes first: destroying a renderer frees its textures too, and the pointer would then
// be stale. The window is not owned and is left alone.
WindowPicture::~WindowPicture()
{
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
}

bool WindowPicture::paint(std::span<const std::uint32_t> picture, int width, int height, const PictureRect* only,
                          std::string* error)
{
    // SDL makes a new framebuffer after a resize, so it is asked for every
    // time; once a renderer has the window, the framebuffer must not be.
    SDL_Surface* surface = renderer_ ? nullptr : SDL_GetWindowSurface(window_);
    if (!surface) {
        if (!renderer_) {
            // Saved before the renderer is tried, so that the message can give both reasons if
            // that fails as well.
            const std::string no_framebuffer = sdl_error();
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
            if (!renderer_) {
                *error = no_framebuffer + "; " + sdl_error();
                return false;
            }
        }
        if (!paint_texture(picture, width, height, only)) {
            *error = sdl_error();
            return false;
        }
        return true;
    }

    const PicturePlace place = place_picture(surface->w, surface->h, width, height);
    const PictureRect r = clipped(only, width, height);
    bool ok = !SDL_MUSTLOCK(surface) || SDL_LockSurface(surface) == 0;
    if (ok) {
        // Only a full paint blackens the bands. A partial one leaves everything outside its part
        // as earlier paints left it.
        if (!only)
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        ok = draw_picture_rect({static_cast<std::uint8_t*>(surface->pixels), surface->pitch, surface->format, 0, 0},
                               picture, width, place, r);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
        if (ok && !only) {
            ok = SDL_UpdateWindowSurface(window_) == 0;
        } else if (ok) {
            const SDL_Rect shown{place.x + r.left * place.zoom, place.y + r.first * place.zoom, r.columns * place.zoom,
                                 r.count * place.zoom};
            ok = SDL_UpdateWindowSurfaceRects(window_, &shown, 1) == 0;
        }
    }
    if (!ok)
        *error = sdl_error();
    return ok;
}

bool WindowPicture::paint_texture(std::span<const std::uint32_t> picture, int width, int height,
                                  const PictureRect* only)
{
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0)
        return false;
    if (!texture_ || w != texture_w_ || h != texture_h_) {
        if (texture_)
            SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture_)
            return false;
        // Recorded only on success. After a failure texture_ is null, which makes the next paint
        // try again.
        texture_w_ = w;
        texture_h_ = h;
        // A new texture holds nothing yet.
        only = nullptr;
    }
    const PicturePlace place = place_picture(w, h, width, height);
    const PictureRect r = clipped(only, width, height);
    // A locked area is for writing only and need not hold the old pixels, so all of it must be
    // written. A partial paint therefore locks exactly the pixels it draws, and a full one
    // blackens the whole before drawing.
    const SDL_Rect locked = only ? SDL_Rect{place.x + r.left * place.zoom, place.y + r.first * place.zoom,
                                            r.columns * place.zoom, r.count * place.zoom}
                                 : SDL_Rect{0, 0, w, h};
    // An empty part has nothing to lock, but the texture is still presented below.
    if (locked.w > 0 && locked.h > 0) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &locked, &pixels, &pitch) != 0)
            return false;
        SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
        if (!format) {
            SDL_UnlockTexture(texture_);
            return false;
        }
        // Filled row by row, as pitch may be larger than w * 4 bytes.
        if (!only) {
            for (int y = 0; y < h; ++y)
                std::fill_n(reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch), w,
                            0xFF000000u);
        }
        const bool drawn = draw_picture_rect({static_cast<std::uint8_t*>(pixels), pitch, format, locked.x, locked.y},
                                             picture, width, place, r);
        SDL_FreeFormat(format);
        SDL_UnlockTexture(texture_);
        // Tested only after the format is freed and the texture unlocked, so a failed draw leaves
        // neither behind.
        if (!drawn)
            return false;
    }
    // What a renderer shows after a present is undefined: the whole texture
    // each time.
    if (SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0)
        return false;
    SDL_RenderPresent(renderer_);
    return true;
}

}  // namespace toeizan
