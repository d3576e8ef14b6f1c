#pragma once

#include "surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace toeizan {

// Decoration bits of a column of text.
constexpr std::uint8_t decoration_italic = 4;
constexpr std::uint8_t decoration_underline = 2;
constexpr std::uint8_t decoration_strike_out = 1;

// The vertical Mincho face. The face is found and opened once; each column is
// drawn with a font sized and styled for that call alone.
class VerticalFont {
public:
    // Resolves the Mincho face with Japanese glyphs through fontconfig.
    // Returns nullptr and says why in *error when there is none.
    static std::unique_ptr<VerticalFont> open(std::string* error);
    ~VerticalFont();

    // One column, top of its first cell at (Ix, Iy), occupying x from
    // Ix - Sz to Ix, blended over dst in colour Cc. Nothing outside the glyphs
    // changes.
    void draw_column(Surface& dst, int Ix, int Iy, std::string_view text_utf8, Colorref Cc, int Sz,
                     int Wi, std::uint8_t Dc);

    struct Impl;

private:
    explicit VerticalFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace toeizan
