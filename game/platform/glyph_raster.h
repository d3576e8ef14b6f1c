#pragma once

#include "surface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace toeizan {

// One entry of a face's size rules (the TrueType gasp table).
struct GaspRange {
    unsigned max_ppem;
    unsigned behavior;
};

// The face's size rules, empty when it has none.
std::vector<GaspRange> read_gasp(FT_Face face);

// A position or length in FreeType's 26.6 fixed point: 64ths of a pixel.
// FreeType's own FT_Pos is a plain long, as whole pixels are here, so the
// two would mix without a word; this type only adds, subtracts, compares
// with its own kind and scales by a number, and whole pixels come in through
// pixels() and go out through the pixels_ roundings below.
class Fixed26 {
public:
    constexpr Fixed26() = default;
    // A value FreeType or HarfBuzz gives in 26.6 (FT_Pos, hb_position_t).
    static constexpr Fixed26 from_raw(FT_Pos v)
    {
        Fixed26 f;
        f.v_ = v;
        return f;
    }
    static constexpr Fixed26 pixels(FT_Pos whole) { return from_raw(whole * 64); }
    // For FreeType's calls.
    constexpr FT_Pos raw() const { return v_; }

    constexpr Fixed26 operator-() const { return from_raw(-v_); }
    constexpr Fixed26& operator+=(Fixed26 o)
    {
        v_ += o.v_;
        return *this;
    }
    constexpr Fixed26& operator-=(Fixed26 o)
    {
        v_ -= o.v_;
        return *this;
    }
    friend constexpr Fixed26 operator+(Fixed26 a, Fixed26 b) { return from_raw(a.v_ + b.v_); }
    friend constexpr Fixed26 operator-(Fixed26 a, Fixed26 b) { return from_raw(a.v_ - b.v_); }
    friend constexpr Fixed26 operator*(Fixed26 a, FT_Pos n) { return from_raw(a.v_ * n); }
    friend constexpr Fixed26 operator*(FT_Pos n, Fixed26 a) { return from_raw(n * a.v_); }
    // Rounds toward zero, as FreeType's own integer division does.
    friend constexpr Fixed26 operator/(Fixed26 a, FT_Pos n) { return from_raw(a.v_ / n); }
    friend constexpr auto operator<=>(Fixed26, Fixed26) = default;

private:
    FT_Pos v_ = 0;
};

// Whole pixels from 26.6.
constexpr FT_Pos pixels_floor(Fixed26 v)
{
    const FT_Pos r = v.raw();
    return r >= 0 ? r / 64 : -((-r + 63) / 64);
}
constexpr FT_Pos pixels_ceil(Fixed26 v)
{
    return -pixels_floor(-v);
}
constexpr FT_Pos pixels_round(Fixed26 v)
{
    return pixels_floor(v + Fixed26::from_raw(32));
}

// How the glyphs of one column are loaded and rasterised.
struct GlyphStyle {
    bool gray;
    FT_Int32 load_flags;
    Fixed26 embolden_x;  // 0 for none
    Fixed26 embolden_y;
    bool italic;
    bool operator==(const GlyphStyle&) const = default;
};

// The style at size pixels per em as the face's size rules ask, emboldened for a
// face that has no bold of its own.
GlyphStyle glyph_style(const std::vector<GaspRange>& gasp, int size, bool embolden, bool italic);

// A length from font units at size pixels per em.
Fixed26 scaled(FT_Face face, long units, int size);

// Where a glyph lies on the display: w x h alpha values from (x, y), row by
// row, 0 for none and 255 for full.
struct GlyphCoverage {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Rasterises the loaded glyph of the face's slot at the origin (ox, oy) in
// whole display pixels, within the column from x left to right (whole pixels)
// and on a display of width x height, appending its alpha values to *alpha.
// Sideways glyphs are turned 90 degrees clockwise, their baseline running
// down the column. line_x is the column's baseline, about which italic slants
// the upright glyphs. Returns false when nothing of it lies on the display.
bool rasterise_glyph(FT_Library library, FT_Face face, const GlyphStyle& style, bool sideways, FT_Pos ox, FT_Pos oy,
                     Fixed26 line_x, FT_Pos left, FT_Pos right, int width, int height, GlyphCoverage& box,
                     std::vector<unsigned char>& alpha);

// Each channel (under (255 - alpha) + over alpha + 127) / 255: over laid
// on under at alpha of 255.
Colorref blend_pixel(Colorref under, Colorref over, unsigned alpha);

// Blends coverage over dst in the colour; a pixel of alpha 0 is left alone.
// The box lies inside dst, as rasterise_glyph leaves it for a display of
// dst's size.
void blend_coverage(Surface& dst, const GlyphCoverage& box, const unsigned char* alpha, Colorref colour);

}  // namespace toeizan
