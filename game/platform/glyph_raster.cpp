#include "glyph_raster.h"

#include FT_BBOX_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>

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

Colorref blend(Colorref under, Colorref over, unsigned alpha)
{
    Colorref out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned d = under >> shift & 0xFF;
        const unsigned c = over >> shift & 0xFF;
        out |= Colorref{(d * (255 - alpha) + c * alpha + 127) / 255} << shift;
    }
    return out;
}

// Italic slant: a shear of 0.2 along the line, as synthetic obliques commonly
// use (16.16).
constexpr FT_Fixed italic_shear = 13107;

}  // namespace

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

GlyphStyle glyph_style(const std::vector<GaspRange>& gasp, int Sz, bool embolden, bool italic)
{
    const Rendering rendering = rendering_for(gasp, Sz);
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
        const FT_Pos strength = std::max<FT_Pos>(FT_Pos{Sz} * 64 / 24, 64);
        if (rendering.gray) {
            style.embolden_x = strength;
            style.embolden_y = strength;
        } else {
            style.embolden_x = pixels_round(strength) * 64;
        }
    }
    style.italic = italic;
    return style;
}

FT_Pos scaled(FT_Face face, long units, int Sz)
{
    return static_cast<FT_Pos>(std::llround(static_cast<double>(units) * Sz * 64 / face->units_per_EM));
}

void draw_glyph(FT_Library library, Surface& dst, FT_Face face, const GlyphStyle& style, bool sideways, FT_Pos ox,
                FT_Pos oy, FT_Pos line_x, FT_Pos left, FT_Pos right, Colorref Cc)
{
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    FT_Outline& outline = slot->outline;

    if (style.embolden_x > 0 || style.embolden_y > 0) {
        // Grows to the right and upward; shifting back by whole pixels keeps
        // the hinted strokes on the grid and the glyph centred in its cell.
        FT_BBox before;
        FT_Outline_Get_CBox(&outline, &before);
        FT_Outline_EmboldenXY(&outline, style.embolden_x, style.embolden_y);
        FT_BBox after;
        FT_Outline_Get_CBox(&outline, &after);
        const FT_Pos dx = (after.xMin + after.xMax - before.xMin - before.xMax) / 2;
        const FT_Pos dy = (after.yMin + after.yMax - before.yMin - before.yMax) / 2;
        FT_Outline_Translate(&outline, -pixels_round(dx) * 64, -pixels_round(dy) * 64);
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
        FT_Outline_Translate(&outline, 0, FT_MulFix(line_x - ox * 64, italic_shear));
    }

    // Into display coordinates with y flipped upward, for the rasteriser.
    FT_Outline_Translate(&outline, ox * 64, -oy * 64);
    FT_BBox box;
    FT_Outline_Get_BBox(&outline, &box);

    // A glyph that reaches out of the column (an emboldened one at the edge
    // of its cell) is moved back in by whole pixels, so that columns one size
    // apart never touch.
    FT_Pos shift = 0;
    if (pixels_ceil(box.xMax) > right)
        shift = right - pixels_ceil(box.xMax);
    if (pixels_floor(box.xMin) + shift < left)
        shift = std::min<FT_Pos>(left - pixels_floor(box.xMin), 0);
    if (shift != 0) {
        FT_Outline_Translate(&outline, shift * 64, 0);
        box.xMin += shift * 64;
        box.xMax += shift * 64;
    }
    // The one-bit rasteriser's dropout control may still set a pixel just
    // beyond the outline: the column's edges clip as the display's do.
    const FT_Pos x0 = std::max<FT_Pos>({pixels_floor(box.xMin), left, 0});
    const FT_Pos x1 = std::min<FT_Pos>({pixels_ceil(box.xMax), right, dst.width()});
    const FT_Pos y0 = std::max<FT_Pos>(pixels_floor(-box.yMax), 0);
    const FT_Pos y1 = std::min<FT_Pos>(pixels_ceil(-box.yMin), dst.height());
    if (x0 >= x1 || y0 >= y1)
        return;

    // Only the part on the display is rasterised.
    FT_Outline_Translate(&outline, -x0 * 64, y1 * 64);
    const auto w = static_cast<unsigned>(x1 - x0);
    const auto h = static_cast<unsigned>(y1 - y0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.width = w;
    bitmap.rows = h;
    bitmap.pitch = static_cast<int>(style.gray ? w : (w + 7) / 8);
    bitmap.pixel_mode = style.gray ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
    bitmap.num_grays = style.gray ? 256 : 2;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bitmap.pitch) * h);
    bitmap.buffer = buffer.data();
    if (FT_Outline_Get_Bitmap(library, &outline, &bitmap) != 0)
        return;

    for (unsigned r = 0; r < h; ++r) {
        const unsigned char* row = buffer.data() + static_cast<std::size_t>(bitmap.pitch) * r;
        const int y = static_cast<int>(y0) + static_cast<int>(r);
        for (unsigned c = 0; c < w; ++c) {
            const unsigned alpha = style.gray ? row[c] : ((row[c / 8] >> (7 - c % 8)) & 1) * 255u;
            if (alpha == 0)
                continue;
            const int x = static_cast<int>(x0) + static_cast<int>(c);
            dst.set_pixel(x, y, blend(dst.pixel(x, y), Cc, alpha));
        }
    }
}

}  // namespace toeizan
