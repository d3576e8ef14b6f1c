#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace toeizan {

// A colour as 0x00BBGGRR: red in the lowest byte.
using Colorref = std::uint32_t;

constexpr Colorref rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return Colorref{r} | Colorref{g} << 8 | Colorref{b} << 16;
}

constexpr Colorref white = rgb(255, 255, 255);
constexpr Colorref black = rgb(0, 0, 0);

// Raster operations of a block copy, applied to all colour bits.
enum class Rop {
    SrcCopy,    // dst = src
    SrcAnd,     // dst = dst & src
    SrcInvert,  // dst = dst ^ src
};

enum class FillStyle {
    Solid,
    DiagonalCross,  // 8 x 8 pattern of two diagonals aligned to the surface's origin; gaps untouched
};

struct Point {
    int x;
    int y;
    bool operator==(const Point&) const = default;
};

// A pixel image with the colours of its drawing context. All drawing is
// clipped to the image and done when it is called; a surface is a value,
// copied and moved as its pixels are. One moved from is only to be assigned
// to or destroyed.
class Surface {
public:
    Surface() = default;
    Surface(int width, int height, Colorref back = black);

    int width() const { return width_; }
    int height() const { return height_; }

    Colorref pixel(int x, int y) const { return pixels_[index(x, y)]; }
    void set_pixel(int x, int y, Colorref c)
    {
        if (contains(x, y))
            pixels_[index(x, y)] = c;
    }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Row-major, width() pixels a row.
    std::span<const Colorref> pixels() const { return pixels_; }
    std::span<Colorref> pixels() { return pixels_; }
    // Row y from column x to x + n - 1, which must lie inside the image.
    std::span<Colorref> row(int x, int y, int n)
    {
        return std::span<Colorref>(pixels_).subspan(index(x, y), static_cast<std::size_t>(n));
    }

    Colorref back_color() const { return back_color_; }
    // Setting the background colour clears the image to it, as the window
    // toolkit of the game's origin does.
    void set_back_color(Colorref c);
    void clear();

    Colorref fore_color = white;
    Colorref fill_color = black;
    FillStyle fill_style = FillStyle::Solid;

    // Filled rectangle with its corner at (x, y), in colour c: columns x to
    // x + w - 1, rows y to y + h - 1.
    void fill_rect(int x, int y, int w, int h, Colorref c);
    // Filled box from corner (x1, y1) to corner (x2, y2), both included, in
    // either order, as the box drawing of the game's origin fills it.
    void fill_box(int x1, int y1, int x2, int y2, Colorref c);

    // Polygon filled with fill_color in fill_style, then outlined 1 pixel wide
    // in fore_color.
    void polygon(std::span<const Point> points);

    // Columns x0 to x1 - 1, rows y0 to y1 - 1.
    struct Box {
        int x0, y0, x1, y1;
        bool operator==(const Box&) const = default;
    };

private:
    // Fills a box that lies inside the image.
    void fill(Box box, Colorref c);

    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    Colorref back_color_ = black;
    std::vector<Colorref> pixels_;
};

// Copies the w x h block at (sx, sy) of src to (x, y) of dst. A pixel whose
// source or destination lies outside its image is left alone.
void bit_blt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop);

}  // namespace toeizan
