#include "platform/surface.h"

#include <algorithm>
#include <atomic>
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

// Pixels of a surface being drawn, without its change bookkeeping: the
// drawing call records the box it touched once, at its end.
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

// d[k] = a[k] & b[k]: a copy and an AND in one pass.
void combine_pair(Colorref* __restrict d, const Colorref* __restrict a, const Colorref* __restrict b, std::size_t n)
{
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        for (std::size_t i = 0; i < 8; ++i)
            d[k + i] = a[k + i] & b[k + i];
    }
    for (; k < n; ++k)
        d[k] = a[k] & b[k];
}

// Scanline fill by the even-odd rule, sampling each row at pixel centres: a
// pixel whose centre lies inside or on an edge is filled. Edges count on rows
// y0 <= y < y1, so a vertex shared by two edges is crossed once; the bottom
// rows and horizontal edges are completed by the outline.
void draw_polygon(const Canvas& canvas, std::span<const Point> points, Colorref fill_color, FillStyle fill_style,
                  Colorref fore_color)
{
    const i64 width_ = canvas.width, height_ = canvas.height;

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

    const i64 first_row = std::max<i64>(top, 0), last_row = std::min<i64>(bottom, height_ - 1);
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
        Colorref* row = canvas.data + y * width_;
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const i64 from = std::max<i64>(crossings[k].floor + (crossings[k].fraction ? 1 : 0), 0);
            const i64 to = std::min<i64>(crossings[k + 1].floor, width_ - 1);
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

// Blocks of eight compared at once, then the pixel within the block.
bool same_block(const Colorref* __restrict a, const Colorref* __restrict b)
{
    Colorref d = 0;
    for (std::size_t i = 0; i < 8; ++i)
        d |= a[i] ^ b[i];
    return d == 0;
}

// The first pixel that differs, n if none does.
std::size_t first_difference(const Colorref* a, const Colorref* b, std::size_t n)
{
    std::size_t k = 0;
    while (k + 8 <= n && same_block(a + k, b + k))
        k += 8;
    while (k < n && a[k] == b[k])
        ++k;
    return k;
}

// One past the last pixel that differs, given that one does.
std::size_t end_of_difference(const Colorref* a, const Colorref* b, std::size_t n)
{
    std::size_t k = n;
    while (k >= 8 && same_block(a + k - 8, b + k - 8))
        k -= 8;
    while (a[k - 1] == b[k - 1])
        --k;
    return k;
}

std::uint64_t next_version()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

using Box = Surface::Box;

bool is_empty(const Box& b)
{
    return b.x0 >= b.x1 || b.y0 >= b.y1;
}

i64 area(const Box& b)
{
    return is_empty(b) ? 0 : i64{b.x1 - b.x0} * (b.y1 - b.y0);
}

Box unite(const Box& a, const Box& b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box intersect(const Box& a, const Box& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace

Surface::Surface() : id_(next_version()), version_(id_), history_from_(id_) {}

Surface::Surface(int width, int height, Colorref back)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      back_color_(back),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), back),
      id_(next_version()),
      version_(id_),
      history_from_(id_)
{
}

Surface::Surface(const Surface& other) : Surface()
{
    take_state(other);
    pixels_ = other.pixels_;
}

Surface::Surface(Surface&& other) noexcept : Surface()
{
    take_pixels(other);
}

Surface& Surface::operator=(const Surface& other)
{
    if (this == &other)
        return *this;
    drop_pending();
    release_readers();
    take_state(other);
    pixels_ = other.pixels_;
    raw_ = false;
    id_ = next_version();
    reset_history();
    return *this;
}

Surface& Surface::operator=(Surface&& other) noexcept
{
    if (this == &other)
        return *this;
    drop_pending();
    release_readers();
    take_pixels(other);
    id_ = next_version();
    reset_history();
    return *this;
}

// The other's picture and state, leaving it empty; surfaces reading from it
// are finished first, while its pixels are still its own.
void Surface::take_pixels(Surface& other) noexcept
{
    other.release_readers();
    take_state(other);
    pixels_ = std::move(other.pixels_);
    // A writable span taken from the other now writes into this one.
    raw_ = other.raw_;
    other.raw_ = false;
    other.width_ = other.height_ = 0;
    other.pixels_.clear();
    other.id_ = next_version();
    other.reset_history();
}

Surface::~Surface()
{
    drop_pending();
    release_readers();
}

// Everything but the pixels and the identity, from a settled other.
void Surface::take_state(const Surface& other)
{
    other.settle();
    width_ = other.width_;
    height_ = other.height_;
    back_color_ = other.back_color_;
    fore_color = other.fore_color;
    fill_color = other.fill_color;
    fill_style = other.fill_style;
    recording_ = false;
    steps_.clear();
}

void Surface::reset_history() const
{
    version_ = history_from_ = next_version();
    seen_ = 0;
    change_count_ = 0;
    combined_.valid = false;
    content_ = 0;
}

std::span<Colorref> Surface::pixels()
{
    begin_write();
    raw_ = true;
    if (width_ > 0 && height_ > 0)
        changed({0, 0, width_, height_});
    return pixels_;
}

void Surface::changed(Box box) const
{
    content_ = 0;
    // A change nobody has relied on yet joins the newest entry; its version
    // is already newer than any a combination has recorded.
    if (change_count_ > 0 && changes_[change_count_ - 1].version > seen_) {
        Change& newest = changes_[change_count_ - 1];
        newest.box = unite(newest.box, box);
        return;
    }
    version_ = next_version();
    if (change_count_ == history_size) {
        history_from_ = changes_[0].version;
        std::copy(changes_.begin() + 1, changes_.end(), changes_.begin());
        --change_count_;
    }
    changes_[change_count_++] = {version_, box};
}

bool Surface::changes_since(std::uint64_t version, int dx, int dy, std::vector<Box>& out) const
{
    if (raw_ || version < history_from_)
        return false;
    for (std::size_t i = 0; i < change_count_; ++i) {
        if (changes_[i].version > version) {
            const Box& b = changes_[i].box;
            out.push_back({b.x0 - dx, b.y0 - dy, b.x1 - dx, b.y1 - dy});
        }
    }
    return true;
}

Surface::Box Surface::changed_since(ChangeMark& mark) const
{
    settle();
    const Box whole{0, 0, width_, height_};
    static thread_local std::vector<Box> boxes;
    boxes.clear();
    Box out{width_, height_, 0, 0};
    if (mark.id != id_ || !changes_since(mark.version, 0, 0, boxes)) {
        out = whole;
    } else {
        for (const Box& b : boxes) {
            const Box c = intersect(b, whole);
            if (!is_empty(c))
                out = unite(out, c);
        }
    }
    mark = {id_, version_};
    // Later changes must not join what the mark has seen.
    seen_ = version_;
    return is_empty(out) ? Box{0, 0, 0, 0} : out;
}

void Surface::drop_pending() const
{
    if (!pending_.src)
        return;
    auto& readers = pending_.src->readers_;
    readers.erase(std::find(readers.begin(), readers.end(), this));
    pending_ = {};
}

void Surface::release_readers() const
{
    while (!readers_.empty())
        readers_.back()->finish_pending();
}

void Surface::hold_copy(const Surface& src, Box area, int dx, int dy)
{
    begin_write();
    pending_ = {&src, area, dx, dy};
    src.readers_.push_back(this);
}

void Surface::finish_pending() const
{
    const Surface& src = *pending_.src;
    const Box a = pending_.area;
    const auto n = static_cast<std::size_t>(a.x1 - a.x0);
    for (int y = a.y0; y < a.y1; ++y)
        std::memcpy(pixels_.data() + index(a.x0, y),
                    src.pixels_.data() + src.index(a.x0 + pending_.dx, y + pending_.dy), n * sizeof(Colorref));
    drop_pending();
    combined_.valid = false;
    changed(a);
}

void Surface::and_into_pending(const Surface& b, int bdx, int bdy)
{
    const Surface& a = *pending_.src;
    const Box whole = pending_.area;
    const int adx = pending_.dx, ady = pending_.dy;
    const Combined& c = combined_;

    static thread_local std::vector<Box> boxes;
    boxes.clear();
    bool redo_all = true;
    if (c.valid && c.a_id == a.id_ && c.b_id == b.id_ && c.area == whole && c.adx == adx && c.ady == ady &&
        c.bdx == bdx && c.bdy == bdy) {
        redo_all = !a.changes_since(c.a_version, adx, ady, boxes) || !b.changes_since(c.b_version, bdx, bdy, boxes) ||
                   !changes_since(c.own_version, 0, 0, boxes);
    }
    i64 total = 0;
    for (Box& box : boxes) {
        box = intersect(box, whole);
        total += area(box);
    }
    if (redo_all || total >= area(whole)) {
        boxes.clear();
        boxes.push_back(whole);
    }

    // Boxes may overlap: each is worked out from the inputs alone.
    for (const Box& box : boxes) {
        if (is_empty(box))
            continue;
        const auto n = static_cast<std::size_t>(box.x1 - box.x0);
        for (int y = box.y0; y < box.y1; ++y) {
            Colorref* __restrict d = pixels_.data() + index(box.x0, y);
            const Colorref* __restrict pa = a.pixels_.data() + a.index(box.x0 + adx, y + ady);
            const Colorref* __restrict pb = b.pixels_.data() + b.index(box.x0 + bdx, y + bdy);
            combine_pair(d, pa, pb, n);
        }
        changed(box);
    }
    drop_pending();

    a.seen_ = a.version_;
    b.seen_ = b.version_;
    seen_ = version_;
    combined_ = {true, a.id_, a.version_, b.id_, b.version_, version_, adx, ady, bdx, bdy, whole};
}

void Surface::set_back_color(Colorref c)
{
    back_color_ = c;
    clear();
}

void Surface::clear()
{
    // Whatever was held back is overwritten whole. A surface handed out
    // writable is cleared at once, under the writer's eyes.
    drop_pending();
    if (!readers_.empty())
        release_readers();
    if (raw_) {
        recording_ = false;
        fill_span(pixels_.data(), pixels_.size(), back_color_);
        return;
    }
    recording_ = true;
    recipe_back_ = back_color_;
    steps_.clear();
}

// The pictures of recent recipes, the most recently used last.
struct Surface::RecipeMemo {
    struct Entry {
        std::uint64_t id;
        int width, height;
        Colorref back;
        std::vector<Step> steps;
        std::vector<Colorref> picture;
    };
    std::vector<Entry> entries;
    // Where two pictures differ, found once: a surface going back and forth
    // between the same recipes then reads only that much.
    struct Difference {
        std::uint64_t from, to;
        Box box;
    };
    std::vector<Difference> differences;
};

namespace {

// A few of a display's size; none of a much larger surface.
constexpr std::size_t memo_entries = 16;
constexpr std::size_t memo_bytes = 4 << 20;
constexpr std::size_t memo_differences = 64;

}  // namespace

void Surface::finish_recipe() const
{
    recording_ = false;
    const std::size_t count = pixels_.size();
    if (count == 0)
        return;
    const Box whole{0, 0, width_, height_};
    const std::size_t keep = std::min(memo_entries, memo_bytes / (count * sizeof(Colorref)));
    auto draw = [&](Colorref* out) {
        fill_span(out, count, recipe_back_);
        for (const Step& step : steps_)
            draw_polygon({out, width_, height_}, step.points, step.fill_color, step.fill_style, step.fore_color);
    };
    if (steps_.empty() || keep == 0) {
        draw(pixels_.data());
        changed(whole);
        return;
    }

    if (!memo_)
        memo_ = std::make_unique<RecipeMemo>();
    auto& entries = memo_->entries;
    auto hit = std::find_if(entries.begin(), entries.end(), [&](const RecipeMemo::Entry& e) {
        return e.width == width_ && e.height == height_ && e.back == recipe_back_ && e.steps == steps_;
    });
    if (hit != entries.end()) {
        std::rotate(hit, hit + 1, entries.end());
    } else {
        if (entries.size() >= keep)
            entries.erase(entries.begin());
        entries.push_back({next_version(), width_, height_, recipe_back_, steps_, std::vector<Colorref>(count)});
        draw(entries.back().picture.data());
    }
    steps_.clear();
    const RecipeMemo::Entry& next = entries.back();
    if (content_ == next.id)
        return;

    // Only the pixels that differ are written, and only their bounds count as
    // changed.
    auto& differences = memo_->differences;
    const auto known = std::find_if(differences.begin(), differences.end(), [&](const RecipeMemo::Difference& d) {
        return d.from == content_ && d.to == next.id;
    });
    const auto w = static_cast<std::size_t>(width_);
    Box touched{width_, height_, 0, 0};
    if (content_ != 0 && known != differences.end()) {
        touched = known->box;
        if (!is_empty(touched)) {
            const auto n = static_cast<std::size_t>(touched.x1 - touched.x0);
            for (int y = touched.y0; y < touched.y1; ++y)
                std::memcpy(pixels_.data() + index(touched.x0, y), next.picture.data() + index(touched.x0, y),
                            n * sizeof(Colorref));
        }
    } else {
        for (int y = 0; y < height_; ++y) {
            const Colorref* a = next.picture.data() + static_cast<std::size_t>(y) * w;
            Colorref* b = pixels_.data() + static_cast<std::size_t>(y) * w;
            const std::size_t l = first_difference(a, b, w);
            if (l == w)
                continue;
            const std::size_t r = end_of_difference(a, b, w);
            std::memcpy(b + l, a + l, (r - l) * sizeof(Colorref));
            touched = unite(touched, {static_cast<int>(l), y, static_cast<int>(r), y + 1});
        }
        if (content_ != 0) {
            if (differences.size() >= memo_differences)
                differences.erase(differences.begin());
            differences.push_back({content_, next.id, touched});
        }
    }
    if (!is_empty(touched))
        changed(touched);
    content_ = next.id;
}

void Surface::fill_rect(int x, int y, int w, int h, Colorref c)
{
    const i64 x0 = std::max<i64>(x, 0), x1 = std::min<i64>(i64{x} + w, width_);
    const i64 y0 = std::max<i64>(y, 0), y1 = std::min<i64>(i64{y} + h, height_);
    if (x0 >= x1 || y0 >= y1)
        return;
    begin_write();
    for (i64 row = y0; row < y1; ++row) {
        fill_span(pixels_.data() + row * width_ + x0, static_cast<std::size_t>(x1 - x0), c);
    }
    changed({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)});
}

void Surface::fill_box(int x1, int y1, int x2, int y2, Colorref c)
{
    const i64 left = std::max<i64>(std::min(x1, x2), 0), right = std::min<i64>(std::max(x1, x2), i64{width_} - 1);
    const i64 top = std::max<i64>(std::min(y1, y2), 0), bottom = std::min<i64>(std::max(y1, y2), i64{height_} - 1);
    if (left > right || top > bottom)
        return;
    begin_write();
    for (i64 row = top; row <= bottom; ++row)
        fill_span(pixels_.data() + row * width_ + left, static_cast<std::size_t>(right - left + 1), c);
    changed({static_cast<int>(left), static_cast<int>(top), static_cast<int>(right + 1), static_cast<int>(bottom + 1)});
}

void Surface::polygon(std::span<const Point> points)
{
    if (points.size() < 2 || width_ == 0 || height_ == 0)
        return;
    // Fill and outline stay within the vertices' bounds.
    i64 top = points[0].y, bottom = points[0].y, left = points[0].x, right = points[0].x;
    for (const Point& p : points) {
        top = std::min<i64>(top, p.y);
        bottom = std::max<i64>(bottom, p.y);
        left = std::min<i64>(left, p.x);
        right = std::max<i64>(right, p.x);
    }
    top = std::max<i64>(top, 0);
    bottom = std::min<i64>(bottom, height_ - 1);
    left = std::max<i64>(left, 0);
    right = std::min<i64>(right, width_ - 1);
    if (top > bottom || left > right)
        return;
    if (recording_) {
        steps_.push_back({{points.begin(), points.end()}, fill_color, fill_style, fore_color});
        return;
    }
    begin_write();
    draw_polygon({pixels_.data(), width_, height_}, points, fill_color, fill_style, fore_color);
    changed({static_cast<int>(left), static_cast<int>(top), static_cast<int>(right + 1), static_cast<int>(bottom + 1)});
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

    const Surface::Box box{static_cast<int>(x + i0), static_cast<int>(y + j0), static_cast<int>(x + i1),
                           static_cast<int>(y + j1)};
    const int dx = sx - x, dy = sy - y;
    if (dst.pending_.src) {
        if (rop == Rop::SrcAnd && &src != &dst && box == dst.pending_.area) {
            src.settle();
            dst.and_into_pending(src, dx, dy);
            return;
        }
        dst.settle();
    }
    // Copies of at least half the destination are held back; smaller ones
    // (sprites, tiles) are done at once.
    if (rop == Rop::SrcCopy && &src != &dst && !src.raw_ && !dst.raw_ &&
        2 * area(box) >= i64{dst.width()} * dst.height()) {
        src.settle();
        dst.hold_copy(src, box, dx, dy);
        return;
    }
    src.settle();
    dst.begin_write();

    const std::size_t n = static_cast<std::size_t>(i1 - i0);
    const std::size_t rows = static_cast<std::size_t>(j1 - j0);
    const Colorref* s = src.pixels_.data() + (sy + j0) * src.width() + (sx + i0);
    std::size_t s_stride = static_cast<std::size_t>(src.width());
    Colorref* d = dst.pixels_.data() + (y + j0) * dst.width() + (x + i0);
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
    dst.changed(box);
}

}  // namespace toeizan
