#include "glyph_raster.h"

#include FT_BBOX_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace toeizan {

namespace {

constexpr unsigned gasp_gridfit = 0x1;
constexpr unsigned gasp_dogray = 0x2;
constexpr unsigned gasp_symmetric_gridfit = 0x4;
constexpr unsigned gasp_symmetric_smoothing = 0x8;

struct Rendering {
    bool gray;
    bool hinted;
};

Rendering rendering_for(const std::vector<GaspRange>& gasp, int ppem)
{
    // Without size rules: smooth and hinted at every size.
    unsigned behavior = gasp_gridfit | gasp_dogray;
    for (const auto& r : gasp) {
        if (static_cast<unsigned>(ppem) <= r.max_ppem) {
            behavior = r.behavior;
            break;
        }
    }
    return {(behavior & (gasp_dogray | gasp_symmetric_smoothing)) != 0,
            (behavior & (gasp_gridfit | gasp_symmetric_gridfit)) != 0};
}

// Italic slant: a shear of 0.2 along the line, as synthetic obliques commonly
// use (16.16).
constexpr FT_Fixed italic_shear = 13107;

void translate(FT_Outline& outline, Fixed26 dx, Fixed26 dy)
{
    FT_Outline_Translate(&outline, dx.raw(), dy.raw());
}

}  // namespace

// Red and blue side by side in one word: x / 255 is (x + 1 + x / 256) / 256
// for every x up to 255 * 255 + 127, and no lane carries into the next.
Colorref blend_pixel(Colorref under, Colorref over, unsigned alpha)
{
    const unsigned rest = 255 - alpha;
    const std::uint32_t rb = (under & 0xFF00FF) * rest + (over & 0xFF00FF) * alpha + 0x7F007F;
    const std::uint32_t g = (under & 0xFF00) * rest + (over & 0xFF00) * alpha + 0x7F00;
    return ((rb + 0x10001 + (rb >> 8 & 0xFF00FF)) >> 8 & 0xFF00FF) | ((g + 0x100 + (g >> 8 & 0xFFFF00)) >> 8 & 0xFF00);
}

std::vector<GaspRange> read_gasp(FT_Face face)
{
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_gasp, 0, nullptr, &length) != 0 || length < 4)
        return {};
    std::vector<unsigned char> t(length);
    if (FT_Load_Sfnt_Table(face, TTAG_gasp, 0, t.data(), &length) != 0)
        return {};
    auto u16 = [&](std::size_t at) { return unsigned{t[at]} << 8 | unsigned{t[at + 1]}; };
    const std::size_t count = u16(2);
    std::vector<GaspRange> ranges;
    for (std::size_t i = 0; i < count && 4 + 4 * i + 4 <= t.size(); ++i)
        ranges.push_back({u16(4 + 4 * i), u16(6 + 4 * i)});
    return ranges;
}

GlyphStyle glyph_style(const std::vector<GaspRange>& gasp, int size, bool embolden, bool italic)
{
    const Rendering rendering = rendering_for(gasp, size);
    GlyphStyle style{};
    style.gray = rendering.gray;
    style.load_flags = FT_LOAD_NO_BITMAP;
    if (!rendering.hinted)
        style.load_flags |= FT_LOAD_NO_HINTING;
    else
        style.load_flags |= rendering.gray ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    if (embolden) {
        // A twenty-fourth of the em, at least a pixel. In one bit the
        // vertical strokes alone grow, by whole pixels: thickened both ways,
        // the dense kanji of a 12-pixel column fill in.
        const Fixed26 strength = std::max(Fixed26::pixels(size) / 24, Fixed26::pixels(1));
        if (rendering.gray) {
            style.embolden_x = strength;
            style.embolden_y = strength;
        } else {
            style.embolden_x = Fixed26::pixels(pixels_round(strength));
        }
    }
    style.italic = italic;
    return style;
}

Fixed26 scaled(FT_Face face, long units, int size)
{
    return Fixed26::from_raw(
        static_cast<FT_Pos>(std::llround(static_cast<double>(units) * size * 64 / face->units_per_EM)));
}

bool rasterise_glyph(FT_Library library, FT_Face face, const GlyphStyle& style, bool sideways, FT_Pos ox, FT_Pos oy,
                     Fixed26 line_x, FT_Pos left, FT_Pos right, int width, int height, GlyphCoverage& box,
                     std::vector<unsigned char>& alpha)
{
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    FT_Outline& outline = slot->outline;

    if (style.embolden_x > Fixed26{} || style.embolden_y > Fixed26{}) {
        // Grows to the right and upward; shifting back by whole pixels keeps
        // the hinted strokes on the grid and the glyph centred in its cell.
        FT_BBox before;
        FT_Outline_Get_CBox(&outline, &before);
        FT_Outline_EmboldenXY(&outline, style.embolden_x.raw(), style.embolden_y.raw());
        FT_BBox after;
        FT_Outline_Get_CBox(&outline, &after);
        const auto dx = Fixed26::from_raw((after.xMin + after.xMax - before.xMin - before.xMax) / 2);
        const auto dy = Fixed26::from_raw((after.yMin + after.yMax - before.yMin - before.yMax) / 2);
        translate(outline, -Fixed26::pixels(pixels_round(dx)), -Fixed26::pixels(pixels_round(dy)));
    }

    if (sideways) {
        if (style.italic) {
            FT_Matrix shear{0x10000, italic_shear, 0, 0x10000};
            FT_Outline_Transform(&outline, &shear);
        }
        // Turned clockwise: the glyph's x runs down, its ascent points right.
        FT_Matrix turn{0, 0x10000, -0x10000, 0};
        FT_Outline_Transform(&outline, &turn);
    } else if (style.italic) {
        // Slanted along the column: the further right, the lower.
        FT_Matrix shear{0x10000, 0, -italic_shear, 0x10000};
        FT_Outline_Transform(&outline, &shear);
        translate(outline, {}, Fixed26::from_raw(FT_MulFix((line_x - Fixed26::pixels(ox)).raw(), italic_shear)));
    }

    // Into display coordinates with y flipped upward, for the rasteriser.
    translate(outline, Fixed26::pixels(ox), -Fixed26::pixels(oy));
    FT_BBox bbox;
    FT_Outline_Get_BBox(&outline, &bbox);
    Fixed26 x_min = Fixed26::from_raw(bbox.xMin);
    Fixed26 x_max = Fixed26::from_raw(bbox.xMax);
    const Fixed26 y_min = Fixed26::from_raw(bbox.yMin);
    const Fixed26 y_max = Fixed26::from_raw(bbox.yMax);

    // A glyph that reaches out of the column (an emboldened one at the edge
    // of its cell) is moved back in by whole pixels, so that columns one size
    // apart never touch.
    FT_Pos shift = 0;
    if (pixels_ceil(x_max) > right)
        shift = right - pixels_ceil(x_max);
    if (pixels_floor(x_min) + shift < left)
        shift = std::min<FT_Pos>(left - pixels_floor(x_min), 0);
    if (shift != 0) {
        translate(outline, Fixed26::pixels(shift), {});
        x_min += Fixed26::pixels(shift);
        x_max += Fixed26::pixels(shift);
    }
    // The one-bit rasteriser's dropout control may still set a pixel just
    // beyond the outline: the column's edges clip as the display's do.
    const FT_Pos x0 = std::max<FT_Pos>({pixels_floor(x_min), left, 0});
    const FT_Pos x1 = std::min<FT_Pos>({pixels_ceil(x_max), right, FT_Pos{width}});
    const FT_Pos y0 = std::max<FT_Pos>(pixels_floor(-y_max), 0);
    const FT_Pos y1 = std::min<FT_Pos>(pixels_ceil(-y_min), FT_Pos{height});
    if (x0 >= x1 || y0 >= y1)
        return false;

    // Only the part on the display is rasterised.
    translate(outline, -Fixed26::pixels(x0), Fixed26::pixels(y1));
    const auto w = static_cast<unsigned>(x1 - x0);
    const auto h = static_cast<unsigned>(y1 - y0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.width = w;
    bitmap.rows = h;
    bitmap.pitch = static_cast<int>(style.gray ? w : (w + 7) / 8);
    bitmap.pixel_mode = style.gray ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
    bitmap.num_grays = style.gray ? 256 : 2;
    const std::size_t at = alpha.size();
    const std::size_t area = std::size_t{w} * h;
    // Grey levels are the alpha values themselves; one bit goes through a
    // buffer of its own and is spread to bytes.
    std::vector<unsigned char> bits;
    if (style.gray) {
        alpha.resize(at + area);
        bitmap.buffer = alpha.data() + at;
    } else {
        bits.resize(static_cast<std::size_t>(bitmap.pitch) * h);
        bitmap.buffer = bits.data();
    }
    if (FT_Outline_Get_Bitmap(library, &outline, &bitmap) != 0) {
        alpha.resize(at);
        return false;
    }
    if (!style.gray) {
        alpha.resize(at + area);
        unsigned char* out = alpha.data() + at;
        for (unsigned r = 0; r < h; ++r) {
            const unsigned char* row = bits.data() + static_cast<std::size_t>(bitmap.pitch) * r;
            for (unsigned c = 0; c < w; ++c)
                *out++ = ((row[c / 8] >> (7 - c % 8)) & 1) ? 255 : 0;
        }
    }
    box = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w), static_cast<int>(h)};
    return true;
}

void blend_coverage(Surface& dst, const GlyphCoverage& box, const unsigned char* alpha, Colorref colour)
{
    for (int r = 0; r < box.h; ++r) {
        const std::span<Colorref> row = dst.row(box.x, box.y + r, box.w);
        const unsigned char* a = alpha + std::ptrdiff_t{r} * box.w;
        for (std::size_t c = 0; c < row.size(); ++c)
            if (a[c] != 0)
                row[c] = blend_pixel(row[c], colour, a[c]);
    }
}

}  // namespace toeizan
