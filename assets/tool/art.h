#pragma once

// The game's artwork as drawn in art.txt, and what is made from it: the
// sprite sheet, the window icons and their larger sizes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace art {

// A bad art source or a broken image; what() says where and why.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    std::string name;
};

// One drawing: rows of palette characters, all of the same width.
struct Sprite {
    std::string name;
    std::vector<std::string> rows;
    int line = 0;  // where its first row stands in the source
};

struct Art {
    std::map<char, Colour> palette;
    char transparent = '.';
    std::array<Sprite, 7> tiles;  // tile d at index d-1
    Sprite leaf;
    std::array<Sprite, 7> frames;  // player frames 0..6
    Sprite game_icon;
    Sprite numoji_icon;
};

// Parses the text of art.txt; `source` names it in messages ("art.txt:12: ...").
Art parse(const std::string& text, const std::string& source);

// 0xAARRGGBB pixels, row by row from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;

    Image() = default;
    Image(int w, int h, std::uint32_t fill = 0xFF000000u) : width(w), height(h), argb(std::size_t(w) * h, fill) {}
    std::uint32_t& at(int x, int y) { return argb[std::size_t(y) * width + x]; }
    std::uint32_t at(int x, int y) const { return argb[std::size_t(y) * width + x]; }
};

constexpr std::uint32_t black = 0xFF000000u;
constexpr std::uint32_t white = 0xFFFFFFFFu;

// Where things lie on the sheet the game loads.
namespace sheet {
constexpr int width = 224, height = 72;
constexpr int leaf_x = 56, leaf_mask_x = 64, scratch_x = 72;
constexpr int leaf_half = 4;
constexpr int frame_size = 32, frame_count = 7;
constexpr int frame_y = 8, frame_mask_y = 40;
}  // namespace sheet

// A sprite with transparent pixels at alpha 0, opaque ones at alpha 255.
Image render(const Art& art, const Sprite& sprite);

// The whole sprite sheet: tiles, leaf with mask, black scratch cell, frames with masks.
Image build_sheet(const Art& art);

// What is wrong with a sheet the game would load: wrong size, a mask with
// other colours than black and white, image ink where the mask is white,
// ink in the scratch cell, a leaf half left empty. Empty when it is sound.
std::vector<std::string> sheet_problems(const Image& sheet);

// Nearest-neighbour scaling, so the pixels stay sharp.
Image scale_nearest(const Image& image, int width, int height);

// Smaller by averaging, for icons below the drawing's size, where nearest
// would drop whole strokes: each pixel the mean of the area it covers, its
// colour weighted by alpha so that transparent pixels lend it none.
Image scale_down(const Image& image, int width, int height);

// Every file made from the art, by path relative to the assets folder: the
// sheet, the icon header, the icons at 16 to 256 pixels and preview.png.
// Throws Error when the sheet would break the game's drawing.
std::map<std::filesystem::path, std::string> generated_files(const Art& art);

// Pictures for looking at the art, never committed: the sheet zoomed,
// the night street as the game composes it, the frames on black and lit.
std::map<std::filesystem::path, std::string> preview_files(const Art& art);

}  // namespace art
