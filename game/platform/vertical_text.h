#pragma once

#include "surface.h"

#include <cstdint>
#include <filesystem>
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
    // Resolves the Mincho face with Japanese glyphs through fontconfig: the
    // user's configuration, or the one in fontconfig_file when it is given.
    // Returns nullptr and says why in *error when there is none.
    static std::unique_ptr<VerticalFont> open(std::string* error,
                                              const std::filesystem::path& fontconfig_file = {});
    // Opens one face file, refusing it unless it has every glyph the game
    // writes.
    static std::unique_ptr<VerticalFont> open_face(const std::filesystem::path& file, int index,
                                                   std::string* error);
    ~VerticalFont();

    // The face file in use.
    const std::filesystem::path& face_file() const;

    // One column, top of its first cell at (Ix, Iy), occupying x from
    // Ix - Sz to Ix, blended over dst in colour Cc. Nothing outside the glyphs
    // changes. Sz is the em in pixels, 1 to 65535; outside that nothing is
    // drawn.
    void draw_column(Surface& dst, int Ix, int Iy, std::string_view text_utf8, Colorref Cc, int Sz,
                     int Wi, std::uint8_t Dc);

    struct Impl;

private:
    explicit VerticalFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace toeizan
