#include "platform/surface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace toeizan {

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

u64 magnitude(i64 v)
{
    return v < 0 ? u64(0) - static_cast<u64>(v) : static_cast<u64>(v);
}

// a + t * n / d for t = t0, t0 + 1, ... (d > 0), kept exact as quotient and
// remainder so that neither rounding nor overflow can move a pixel: t and |n|
// stay below 2^32 for any int coordinates, so t * |n| fits in 64 bits.
struct Ratio {
    i64 a;
    bool negative;
    u64 d, q, r, step_q, step_r;

    Ratio(i64 a0, i64 t0, i64 n, i64 d0) : a(a0), negative(n < 0), d(static_cast<u64>(d0))
    {
        const u64 m = magnitude(n);
        const u64 p = static_cast<u64>(t0) * m;
        q = p / d;
        r = p % d;
        step_q = m / d;
        step_r = m % d;
    }

    void next()
    {
        q += step_q;
        r += step_r;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }

    // Rounded half up.
    i64 rounded() const
    {
        if (!negative)
            return a + static_cast<i64>(q) + (2 * r >= d ? 1 : 0);
        return a - static_cast<i64>(q) - (2 * r > d ? 1 : 0);
    }

    i64 floor() const
    {
        if (!negative)
            return a + static_cast<i64>(q);
        return a - static_cast<i64>(q) - (r != 0 ? 1 : 0);
    }
};

// The platform's cross-hatch, rows 0x81 0x42 0x24 0x18 0x18 0x24 0x42 0x81:
// the two diagonals of each cell meet in a 2 x 2 block at its centre.
bool hatch_ink(i64 x, i64 y)
{
    const i64 a = x & 7, b = y & 7;
    return a == b || a + b == 7;
}

// A surface's pixels while a polygon is drawn on them.
struct Canvas {
    Colorref* data;
    i64 width, height;

    void put(i64 x, i64 y, Colorref c) const
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            data[y * width + x] = c;
    }
};

// One-pixel line including both ends. Steps along the longer axis only over
// the part that can land inside the image, so far-off ends cost nothing.
// Always walked from the lower end so that a line drawn either way round
// gives the same pixels.
void draw_line(const Canvas& s, Point from, Point to, Colorref c)
{
    i64 ax = from.x, ay = from.y, bx = to.x, by = to.y;
    const i64 dx = bx - ax, dy = by - ay;
    if (dx == 0 && dy == 0) {
        s.put(ax, ay, c);
        return;
    }
    if (magnitude(dx) >= magnitude(dy)) {
        if (ax > bx) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        const i64 first = std::max<i64>(ax, 0), last = std::min<i64>(bx, s.width - 1);
        if (first > last)
            return;
        Ratio y(ay, first - ax, by - ay, bx - ax);
        for (i64 x = first; x <= last; ++x, y.next())
            s.put(x, y.rounded(), c);
    } else {
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        const i64 first = std::max<i64>(ay, 0), last = std::min<i64>(by, s.height - 1);
        if (first > last)
            return;
        Ratio x(ax, first - ay, bx - ax, by - ay);
        for (i64 y = first; y <= last; ++y, x.next())
            s.put(x.rounded(), y, c);
    }
}

struct Edge {
    i64 x0, y0;  // upper end
    i64 dx, dy;  // dy > 0
    Ratio x{0, 0, 0, 1};
    bool started = false;
};

// An edge's x on a row: its floor and whether it lies beyond it. Sorting by
// both orders crossings well enough for pairing: two that share a floor and
// both lie beyond it bound no pixel between them, whichever comes first.
struct Crossing {
    i64 floor;
    bool fraction;
};

bool before(const Crossing& a, const Crossing& b)
{
    return a.floor != b.floor ? a.floor < b.floor : (!a.fraction && b.fraction);
}

// Blocks of eight, for the same reason as combine_row below.
void fill_span(Colorref* __restrict p, std::size_t n, Colorref c)
{
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        for (std::size_t i = 0; i < 8; ++i)
            p[k + i] = c;
    }
    for (; k < n; ++k)
        p[k] = c;
}

// dst[k] = op(dst[k], src[k]) along one row. Blocks of eight with
// non-aliasing pointers let the compiler use vector instructions even at -O2.
template <class Op>
void combine_row(Colorref* __restrict d, const Colorref* __restrict s, std::size_t n, Op op)
{
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        for (std::size_t i = 0; i < 8; ++i)
            d[k + i] = op(d[k + i], s[k + i]);
    }
    for (; k < n; ++k)
        d[k] = op(d[k], s[k]);
}

// Scanline fill by the even-odd rule, sampling each row at pixel centres: a
// pixel whose centre lies inside or on an edge is filled. Edges count on rows
// y0 <= y < y1, so a vertex shared by two edges is crossed once; the bottom
// rows and horizontal edges are completed by the outline.
void draw_polygon(const Canvas& canvas, std::span<const Point> points, Colorref fill_color, FillStyle fill_style,
                  Colorref fore_color)
{
    const i64 width = canvas.width, height = canvas.height;

    std::vector<Edge> edges;
    edges.reserve(points.size());
    i64 top = points[0].y, bottom = points[0].y;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % points.size()];
        top = std::min<i64>(top, a.y);
        bottom = std::max<i64>(bottom, a.y);
        if (a.y == b.y)
            continue;
        const Point upper = a.y < b.y ? a : b, lower = a.y < b.y ? b : a;
        edges.push_back({upper.x, upper.y, i64{lower.x} - upper.x, i64{lower.y} - upper.y});
    }

    const i64 first_row = std::max<i64>(top, 0), last_row = std::min<i64>(bottom, height - 1);
    std::vector<Crossing> crossings;
    crossings.reserve(edges.size());
    for (i64 y = first_row; y <= last_row; ++y) {
        crossings.clear();
        for (Edge& e : edges) {
            if (y < e.y0 || y >= e.y0 + e.dy)
                continue;
            // Active rows are consecutive: start exactly, then step.
            if (e.started) {
                e.x.next();
            } else {
                e.x = Ratio(e.x0, y - e.y0, e.dx, e.dy);
                e.started = true;
            }
            crossings.push_back({e.x.floor(), e.x.r != 0});
        }
        std::sort(crossings.begin(), crossings.end(), before);
        Colorref* row = canvas.data + y * width;
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const i64 from = std::max<i64>(crossings[k].floor + (crossings[k].fraction ? 1 : 0), 0);
            const i64 to = std::min<i64>(crossings[k + 1].floor, width - 1);
            if (from > to)
                continue;
            if (fill_style == FillStyle::Solid) {
                fill_span(row + from, static_cast<std::size_t>(to - from + 1), fill_color);
                continue;
            }
            // The pattern repeats every 8 pixels along the row.
            for (i64 start = from; start < from + 8 && start <= to; ++start) {
                if (hatch_ink(start, y)) {
                    for (i64 x = start; x <= to; x += 8)
                        row[x] = fill_color;
                }
            }
        }
    }

    for (std::size_t i = 0; i < points.size(); ++i)
        draw_line(canvas, points[i], points[(i + 1) % points.size()], fore_color);
}

using Box = Surface::Box;

// The block of a surface's pixels that a box covers, cut to the image.
Box clipped(i64 x0, i64 y0, i64 x1, i64 y1, int width, int height)
{
    const auto cut = [](i64 v, int limit) { return static_cast<int>(std::clamp<i64>(v, 0, limit)); };
    return {cut(x0, width), cut(y0, height), cut(x1, width), cut(y1, height)};
}

bool is_empty(const Box& b)
{
    return b.x0 >= b.x1 || b.y0 >= b.y1;
}

}  // namespace

Surface::Surface(int width, int height, Colorref back)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      back_color_(back),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), back)
{
}

void Surface::set_back_color(Colorref c)
{
    back_color_ = c;
    clear();
}

void Surface::clear()
{
    fill_span(pixels_.data(), pixels_.size(), back_color_);
}

void Surface::fill(Box box, Colorref c)
{
    if (is_empty(box))
        return;
    for (int row = box.y0; row < box.y1; ++row)
        fill_span(pixels_.data() + index(box.x0, row), static_cast<std::size_t>(box.x1 - box.x0), c);
}

void Surface::fill_rect(int x, int y, int w, int h, Colorref c)
{
    fill(clipped(x, y, i64{x} + w, i64{y} + h, width_, height_), c);
}

void Surface::fill_box(int x1, int y1, int x2, int y2, Colorref c)
{
    fill(clipped(std::min(x1, x2), std::min(y1, y2), i64{std::max(x1, x2)} + 1, i64{std::max(y1, y2)} + 1, width_,
                 height_),
         c);
}

void Surface::polygon(std::span<const Point> points)
{
    if (points.size() < 2 || width_ == 0 || height_ == 0)
        return;
    draw_polygon({pixels_.data(), width_, height_}, points, fill_color, fill_style, fore_color);
}

void bit_blt(Surface& dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, Rop rop)
{
    // Offsets (i, j) into the block whose source and destination both lie
    // inside their images.
    const i64 i0 = std::max<i64>({0, -i64{sx}, -i64{x}});
    const i64 i1 = std::min<i64>({w, i64{src.width()} - sx, i64{dst.width()} - x});
    const i64 j0 = std::max<i64>({0, -i64{sy}, -i64{y}});
    const i64 j1 = std::min<i64>({h, i64{src.height()} - sy, i64{dst.height()} - y});
    if (i0 >= i1 || j0 >= j1)
        return;

    const std::size_t n = static_cast<std::size_t>(i1 - i0);
    const std::size_t rows = static_cast<std::size_t>(j1 - j0);
    const Colorref* s = src.pixels().data() + (sy + j0) * src.width() + (sx + i0);
    std::size_t s_stride = static_cast<std::size_t>(src.width());
    Colorref* d = dst.pixels().data() + (y + j0) * dst.width() + (x + i0);
    const std::size_t d_stride = static_cast<std::size_t>(dst.width());

    // Within one surface the block may overlap itself: read it whole first.
    std::vector<Colorref> copy;
    if (&src == &dst) {
        copy.resize(n * rows);
        for (std::size_t r = 0; r < rows; ++r)
            std::memcpy(copy.data() + r * n, s + r * s_stride, n * sizeof(Colorref));
        s = copy.data();
        s_stride = n;
    }

    switch (rop) {
    case Rop::SrcCopy:
        for (std::size_t r = 0; r < rows; ++r, s += s_stride, d += d_stride)
            std::memcpy(d, s, n * sizeof(Colorref));
        break;
    case Rop::SrcAnd:
        for (std::size_t r = 0; r < rows; ++r, s += s_stride, d += d_stride)
            combine_row(d, s, n, [](Colorref a, Colorref b) { return a & b; });
        break;
    case Rop::SrcInvert:
        for (std::size_t r = 0; r < rows; ++r, s += s_stride, d += d_stride)
            combine_row(d, s, n, [](Colorref a, Colorref b) { return a ^ b; });
        break;
    }
}

}  // namespace toeizan
