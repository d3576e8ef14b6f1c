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

// How the glyphs of one column are loaded and rasterised.
struct GlyphStyle {
    bool gray;
    FT_Int32 load_flags;
    FT_Pos embolden_x;  // 26.6, 0 for none
    FT_Pos embolden_y;
    bool italic;
    bool operator==(const GlyphStyle&) const = default;
};

// The style at size pixels per em as the face's size rules ask, emboldened for a
// face that has no bold of its own.
GlyphStyle glyph_style(const std::vector<GaspRange>& gasp, int size, bool embolden, bool italic);

// Whole pixels from 26.6.
inline FT_Pos pixels_floor(FT_Pos v)
{
    return v >= 0 ? v / 64 : -((-v + 63) / 64);
}
inline FT_Pos pixels_ceil(FT_Pos v)
{
    return -pixels_floor(-v);
}
inline FT_Pos pixels_round(FT_Pos v)
{
    return pixels_floor(v + 32);
}

// A length in 26.6 pixels from font units at size pixels per em.
FT_Pos scaled(FT_Face face, long units, int size);

// Where a glyph lies on the display: w x h alpha values from (x, y), row by
// row, 0 for none and 255 for full.
struct GlyphCoverage {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Rasterises the loaded glyph of the face's slot at the origin (ox, oy) in
// display pixels, within the column from x left to right and on a display of
// width x height, appending its alpha values to *alpha. Sideways glyphs are
// turned 90 degrees clockwise, their baseline running down the column. line_x
// is the column's baseline (26.6), about which italic slants the upright
// glyphs. Returns false when nothing of it lies on the display.
bool rasterise_glyph(FT_Library library, FT_Face face, const GlyphStyle& style, bool sideways, FT_Pos ox, FT_Pos oy,
                     FT_Pos line_x, FT_Pos left, FT_Pos right, int width, int height, GlyphCoverage& box,
                     std::vector<unsigned char>& alpha);

// Each channel (under (255 - alpha) + over alpha + 127) / 255: over laid
// on under at alpha of 255.
Colorref blend_pixel(Colorref under, Colorref over, unsigned alpha);

// Blends coverage over dst in the colour; a pixel of alpha 0 is left alone.
// The box lies inside dst, as rasterise_glyph leaves it for a display of
// dst's size.
void blend_coverage(Surface& dst, const GlyphCoverage& box, const unsigned char* alpha, Colorref colour);

}  // namespace toeizan
