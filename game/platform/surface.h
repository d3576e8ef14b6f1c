#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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
// clipped to the image.
//
// Two kinds of drawing are held back until the surface is next used, and
// every read sees the finished pixels:
// - A large block copy onto it. When the next use ANDs another surface over
//   the same block, the two are combined in one pass, and only where either
//   input changed since the same pair was last combined there.
// - The polygons drawn since the surface was cleared. The same steps from a
//   clear always give the same pixels, so the pictures of the last few such
//   recipes are kept, and only the pixels that differ are written.
class Surface {
public:
    Surface();
    Surface(int width, int height, Colorref back = black);
    Surface(const Surface& other);
    Surface(Surface&& other) noexcept;
    Surface& operator=(const Surface& other);
    Surface& operator=(Surface&& other) noexcept;
    ~Surface();

    int width() const { return width_; }
    int height() const { return height_; }

    Colorref pixel(int x, int y) const
    {
        settle();
        return pixels_[index(x, y)];
    }
    void set_pixel(int x, int y, Colorref c)
    {
        if (!contains(x, y))
            return;
        begin_write();
        pixels_[index(x, y)] = c;
        changed({x, y, x + 1, y + 1});
    }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Row-major, width() pixels a row. Writing through the span may change
    // any pixel at any time, so a surface handed out this way is afterwards
    // always taken as changed everywhere.
    std::span<const Colorref> pixels() const
    {
        settle();
        return pixels_;
    }
    std::span<Colorref> pixels();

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

    // Where the pixels may have changed since the mark was taken, which this
    // takes anew: the whole image the first time, for a mark of another
    // surface, or when the history no longer reaches back that far. Empty
    // when nothing changed. For a platform that shows only what changed.
    struct ChangeMark {
        std::uint64_t id = 0;
        std::uint64_t version = 0;
    };
    Box changed_since(ChangeMark& mark) const;

    // Changes a box in place, a row at a time: f(row, y) for each row of the
    // box clipped to the image, row pointing at the box's first column. Only
    // the box counts as changed.
    template <typename F>
    void change_box(Box box, F&& f)
    {
        box = {box.x0 < 0 ? 0 : box.x0, box.y0 < 0 ? 0 : box.y0, box.x1 > width_ ? width_ : box.x1,
               box.y1 > height_ ? height_ : box.y1};
        if (box.x0 >= box.x1 || box.y0 >= box.y1)
            return;
        begin_write();
        for (int y = box.y0; y < box.y1; ++y)
            f(pixels_.data() + index(box.x0, y), y);
        changed(box);
    }

private:
    friend void bit_blt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop);

    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    // Finishes a held-back copy before the pixels are read.
    void settle() const
    {
        if (pending_.src)
            finish_pending();
        else if (recording_)
            finish_recipe();
    }
    // Before any change: settled, and every surface holding back a copy
    // from this one finished while its source is still as it was.
    void begin_write()
    {
        settle();
        if (!readers_.empty())
            release_readers();
    }
    // After a change, the box it may have touched (clipped, not empty).
    void changed(Box box) const;

    void finish_pending() const;
    void finish_recipe() const;
    void release_readers() const;
    void drop_pending() const;
    void hold_copy(const Surface& src, Box area, int dx, int dy);
    void and_into_pending(const Surface& b, int dx, int dy);
    // Appends the boxes changed since version, moved by (-dx, -dy); false
    // when the history no longer reaches back that far.
    bool changes_since(std::uint64_t version, int dx, int dy, std::vector<Box>& out) const;
    void take_state(const Surface& other);
    void take_pixels(Surface& other) noexcept;
    void reset_history() const;

    int width_ = 0;
    int height_ = 0;
    Colorref back_color_ = black;
    mutable std::vector<Colorref> pixels_;

    // Identity and change history, for surfaces combined from this one.
    // Versions come from one counter for all surfaces, so a version names
    // one moment of one surface.
    std::uint64_t id_ = 0;
    mutable std::uint64_t version_ = 0;
    mutable std::uint64_t history_from_ = 0;  // every change after this is in changes_
    mutable std::uint64_t seen_ = 0;          // newest version a combination has relied on
    struct Change {
        std::uint64_t version;
        Box box;
    };
    static constexpr std::size_t history_size = 8;
    mutable std::array<Change, history_size> changes_{};
    mutable std::size_t change_count_ = 0;  // the newest last
    bool raw_ = false;                      // handed out writable: no history to trust

    // A copy held back: pixels in area are src's at offset (dx, dy).
    struct Pending {
        const Surface* src = nullptr;
        Box area{};
        int dx = 0, dy = 0;
    };
    mutable Pending pending_;
    // Surfaces holding back a copy from this one.
    mutable std::vector<Surface*> readers_;

    // What area holds, where nothing changed since own_version: a & b at
    // offsets (adx, ady) and (bdx, bdy), as they were at their versions.
    struct Combined {
        bool valid = false;
        std::uint64_t a_id, a_version, b_id, b_version, own_version;
        int adx, ady, bdx, bdy;
        Box area;
    };
    mutable Combined combined_;

    // Cleared, and the polygons drawn since, not yet drawn.
    struct Step {
        std::vector<Point> points;
        Colorref fill_color;
        FillStyle fill_style;
        Colorref fore_color;
        bool operator==(const Step&) const = default;
    };
    mutable bool recording_ = false;
    Colorref recipe_back_ = black;
    mutable std::vector<Step> steps_;
    struct RecipeMemo;
    mutable std::unique_ptr<RecipeMemo> memo_;
    mutable std::uint64_t content_ = 0;  // the kept picture the pixels are, 0 for none
};

// Copies the w x h block at (sx, sy) of src to (x, y) of dst. A pixel whose
// source or destination lies outside its image is left alone.
void bit_blt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop);

}  // namespace toeizan
