#pragma once

#include "surface.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace toeizan {

// Decoration bits of a column of text.
constexpr std::uint8_t decoration_italic = 4;
constexpr std::uint8_t decoration_underline = 2;
constexpr std::uint8_t decoration_strike_out = 1;

// What the user is told when no face can show the game, before the reason:
// any face with the game's glyphs serves, a Mincho one first.
inline constexpr char missing_face_message[] =
    "日本語の文字を持つフォントが見つかりません。fonts-ipafont-mincho を入れてください。"
    " / No font with Japanese glyphs was found; install fonts-ipafont-mincho.";

// The vertical Mincho face. The face is found and opened once; a column is
// drawn with a font sized and styled for that call alone.
//
// Making that font (the face's size program) and rasterising cost a hundred
// times what blending does, and the game draws the same few columns at the
// same places again and again: so what a column leaves is kept, colour
// aside, and a column drawn again is only blended. Whole columns are kept,
// never single glyphs: the face's glyph programs may leave hinting state
// behind for the next glyph within one font, so only the same column in the
// same order is sure to come out the same.
class VerticalFont {
public:
    // Opens one face file, refusing it unless it has every glyph of the
    // required texts. Returns nullptr and says why in *error otherwise.
    static std::unique_ptr<VerticalFont> open_face(const std::filesystem::path& file, int index,
                                                   std::span<const std::string_view> required_texts,
                                                   std::string* error);
    ~VerticalFont();

    // The face file in use.
    const std::filesystem::path& face_file() const;
    // The face's family name, empty when it has none.
    std::string family_name() const;
    bool is_bold() const;
    // Bold columns are drawn with this face instead of an emboldened regular
    // one. Taken only when it is bold and has the required glyphs.
    bool use_bold_face(const std::filesystem::path& file, int index, std::span<const std::string_view> required_texts);

    // One column, top of its first cell at (x, y), occupying x - size to x
    // across, blended over dst in the colour. Nothing outside the glyphs
    // changes. The size is the em in pixels, 1 to 65535; outside that nothing
    // is drawn; a weight from 600 up is bold. The decoration is the bits
    // above.
    void draw_column(Surface& dst, int x, int y, std::string_view text_utf8, Colorref colour, int size, int weight,
                     std::uint8_t decoration);

    // The kept columns' bytes stay within the limit, the least recently
    // drawn dropped first. The game's fixed columns take about 35 KB; each
    // night's heading and best-night line about 4 KB more.
    static constexpr std::size_t default_column_cache_limit = std::size_t{1} << 20;
    void set_column_cache_limit(std::size_t bytes);
    struct ColumnCacheStats {
        std::size_t bytes;
        std::size_t columns;
        std::uint64_t hits;
        std::uint64_t misses;
    };
    ColumnCacheStats column_cache_stats() const;

    struct Impl;

private:
    explicit VerticalFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace toeizan
