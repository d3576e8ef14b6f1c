/*
 * Turns the text source of the drawings into images and then into the bytes of finished files.
 * parse reads and validates the source into an Art; render maps one sprite's characters to ARGB
 * pixels, and build_sheet packs the rendered sprites, with their masks, into the sheet.
 * sheet_problems tests a sheet against the rules that drawing by AND and XOR needs, and
 * generated_files refuses to go on if it finds any. generated_files and preview_files return maps
 * from relative path to contents, so writing to disk is left to the caller. The later steps rely
 * on parse having checked row sizes and palette characters.
 */
#include "art.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "codec.h"
#include "street_map.h"

namespace art {

namespace {

// Counts colours only; the transparent character does not use a place.
constexpr int palette_limit = 16;

// Splits at runs of white space, so a colour name spaced out with several blanks is joined again
// with single ones.
std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Dropping \r as well lets sources with Windows line endings keep their row widths: "wwwwwwww\r"
// is 8 wide again.
std::string trimmed(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// Every character is checked because std::stoul stops quietly at the first bad one and would read
// "00000g" as 0. The cast to unsigned char is needed since isxdigit is undefined for negative
// values.
bool is_hex6(const std::string& s)
{
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Shows an unprintable byte as hex, such as 0x1B, so that it can be seen in the message.
std::string quoted(char c)
{
    if (std::isprint(static_cast<unsigned char>(c)))
        return std::string("'") + c + "'";
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", unsigned(static_cast<unsigned char>(c)));
    return buf;
}

// A drawing's header line, as opposed to one of its rows: rows never hold
// spaces, and "leaf" is the one header of a single word.
bool is_header(const std::string& line)
{
    // Lines have been trimmed by now, so white space found here stands between words.
    return line.find_first_of(" \t") != std::string::npos || line == "leaf";
}

// Packs as 0xAARRGGBB, fully opaque: r 0x12, g 0x34, b 0x56 give 0xFF123456.
std::uint32_t rgb(const Colour& c)
{
    return 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}

// Copies without clipping, so the source must fit at (dx, dy). Alpha is forced on, which would
// turn a transparent pixel into black; the tiles passed here are opaque because parse insists on
// it.
void blit(Image& dst, const Image& src, int dx, int dy)
{
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            dst.at(dx + x, dy + y) = src.at(x, y) | 0xFF000000u;
}

// The image and mask pair of a sprite, as the game draws them.
void blit_sprite(Image& sheet, const Image& sprite, int image_x, int image_y, int mask_x, int mask_y)
{
    for (int y = 0; y < sprite.height; ++y)
        for (int x = 0; x < sprite.width; ++x) {
            // Judged by alpha, not colour: black ink and background are both black in the image,
            // and only the mask tells them apart.
            const bool opaque = (sprite.at(x, y) >> 24) != 0;
            // A drawn pixel gets its colour over a black mask, an undrawn one black over a white
            // mask. These are the pairs for which AND then XOR gives either the ink or the
            // untouched background.
            sheet.at(image_x + x, image_y + y) = opaque ? (sprite.at(x, y) | 0xFF000000u) : black;
            sheet.at(mask_x + x, mask_y + y) = opaque ? black : white;
        }
}

}  // namespace

// Goes through the lines once. Colour and transparent lines set up the palette; a drawing's header
// picks the sprite to fill, and the inner loop then takes its rows by moving the same index on.
// The first fault throws an Error, so a returned Art has every drawing present and complete.
Art parse(const std::string& text, const std::string& source)
{
    std::vector<std::string> lines;
    {
        // All lines are kept, blank ones too, so that an index in this list plus one is the line
        // number in the source.
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            lines.push_back(trimmed(l));
    }
    auto fail = [&](std::size_t index, const std::string& message) {
        return Error(source + ":" + std::to_string(index + 1) + ": " + message);
    };

    Art art;
    // Rows are stored as characters and looked up later by render, so changing the transparent
    // character after a drawing would alter what its stored rows mean.
    bool drawings_seen = false;
    std::array<bool, 7> have_tile{}, have_frame{};
    bool have_leaf = false, have_game_icon = false, have_numoji_icon = false;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A '#' begins a comment, which is why it is refused as a colour's character below: a row
        // starting with it would be skipped.
        if (line.empty() || line[0] == '#')
            continue;
        const auto words = words_of(line);
        const std::string& key = words[0];

        if (key == "colour") {
            if (words.size() < 4)
                throw fail(i, "a colour needs a character, six hex digits and a name");
            if (words[1].size() != 1 || words[1][0] == '#')
                throw fail(i,
                           "a colour's character must be a single character other than '#', not \"" + words[1] + "\"");
            const char c = words[1][0];
            std::string hex = words[2];
            // The digits may be written with a leading '#'. The error message quotes the word as
            // it was typed.
            if (!hex.empty() && hex[0] == '#')
                hex.erase(0, 1);
            if (!is_hex6(hex))
                throw fail(i, "colour " + quoted(c) + " needs six hex digits, not \"" + words[2] + "\"");
            if (art.palette.count(c) != 0)
                throw fail(i, "colour " + quoted(c) + " is given twice");
            // The same clash is tested from the other side under "transparent", so the order of
            // the two lines does not matter: a character never means both a colour and nothing.
            if (c == art.transparent)
                throw fail(i, quoted(c) + " already stands for transparent");
            // Tested after the duplicate check and before inserting, so sixteen colours are
            // accepted and the seventeenth distinct one is refused.
            if (int(art.palette.size()) == palette_limit)
                throw fail(i, "the palette holds " + std::to_string(palette_limit) + " colours at most");
            // Six checked digits always convert. The casts keep the low byte of each shift: 12AB34
            // gives 0x12, 0xAB and 0x34.
            const unsigned long v = std::stoul(hex, nullptr, 16);
            Colour colour{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), {}};
            for (std::size_t w = 3; w < words.size(); ++w)
                colour.name += (w > 3 ? " " : "") + words[w];
            art.palette[c] = colour;
            continue;
        }
        if (key == "transparent") {
            if (words.size() != 2 || words[1].size() != 1)
                throw fail(i, "transparent needs one character");
            if (drawings_seen)
                throw fail(i, "transparent must come before the drawings");
            if (art.palette.count(words[1][0]) != 0)
                throw fail(i, quoted(words[1][0]) + " is already a colour and cannot stand for transparent");
            art.transparent = words[1][0];
            continue;
        }

        Sprite* sprite = nullptr;
        std::string label;
        // The defaults suit frames and icons: 32 x 32, with transparency allowed. Tiles and the
        // leaf reduce the size to 8, and tiles alone must be opaque, since they are copied to the
        // sheet without a mask.
        int size = 32;
        bool opaque = false;
        // Accepts a single digit only, so "07" and "10" are refused along with numbers out of
        // range. Both limits must lie within 0 to 9.
        auto number = [&](int low, int high) {
            if (words.size() < 2 || words[1].size() != 1 || words[1][0] < '0' + low || words[1][0] > '0' + high)
                throw fail(i, key + " needs a number from " + std::to_string(low) + " to " + std::to_string(high));
            return words[1][0] - '0';
        };
        if (key == "tile") {
            // Tiles are numbered from 1 and stored from 0; number 0 is left for an empty cell in
            // the street map.
            const int d = number(1, 7);
            if (have_tile[d - 1])
                throw fail(i, "tile " + std::to_string(d) + " is drawn twice");
            have_tile[d - 1] = true;
            sprite = &art.tiles[d - 1];
            label = "tile " + std::to_string(d);
            size = 8;
            opaque = true;
        } else if (key == "frame") {
            const int f = number(0, 6);
            if (have_frame[f])
                throw fail(i, "frame " + std::to_string(f) + " is drawn twice");
            have_frame[f] = true;
            sprite = &art.frames[f];
            label = "frame " + std::to_string(f);
        } else if (key == "leaf") {
            if (have_leaf)
                throw fail(i, "the leaf is drawn twice");
            have_leaf = true;
            sprite = &art.leaf;
            label = "the leaf";
            size = 8;
        } else if (key == "icon") {
            const std::string which = words.size() > 1 ? words[1] : "";
            // Points at the flag belonging to the named icon, or is null for an unknown name, so
            // that one duplicate test serves both.
            bool* have = which == "toeizan" ? &have_game_icon : which == "numoji" ? &have_numoji_icon : nullptr;
            if (have == nullptr)
                throw fail(i, "icon needs a program's name, toeizan or numoji");
            if (*have)
                throw fail(i, "the " + which + " icon is drawn twice");
            *have = true;
            sprite = which == "toeizan" ? &art.game_icon : &art.numoji_icon;
            label = "the " + which + " icon";
        } else {
            throw fail(i, "unknown line \"" + line + "\": expected colour, transparent, tile, leaf, frame or icon");
        }

        drawings_seen = true;
        sprite->name = label;
        sprite->rows.clear();
        // The index moves on through the rows, so the header's place is kept: a drawing with too
        // few rows is reported at its header, not where the rows ran out.
        const std::size_t header = i;
        // Leaves the index on the last row, and the outer loop steps past it. A surplus row is
        // therefore read as a new line and refused as unknown.
        while (int(sprite->rows.size()) < size) {
            ++i;
            // Blank lines and comments between rows are skipped without counting. The bounds test
            // must come first, as the index may already be past the end.
            if (i < lines.size() && (lines[i].empty() || lines[i][0] == '#'))
                continue;
            // Both the end of the text and the next header mean that rows are missing. Without the
            // header test, the next header would be reported as a row of the wrong width.
            if (i >= lines.size() || is_header(lines[i])) {
                throw fail(header, label + " has " + std::to_string(sprite->rows.size()) + " rows, it needs " +
                                       std::to_string(size));
            }
            const std::string& row = lines[i];
            // Width is counted in bytes, so a character beyond ASCII in a UTF-8 source takes more
            // than one column.
            if (int(row.size()) != size)
                throw fail(i, "row " + std::to_string(sprite->rows.size() + 1) + " of " + label + " is " +
                                  std::to_string(row.size()) + " wide, it needs " + std::to_string(size));
            for (std::size_t x = 0; x < row.size(); ++x) {
                const char c = row[x];
                if (c == art.transparent) {
                    if (opaque)
                        throw fail(i,
                                   label + " must be opaque, but column " + std::to_string(x + 1) + " is transparent");
                    continue;
                }
                // The palette is consulted as it stands at this line, so a colour defined further
                // down is not yet known.
                if (art.palette.count(c) == 0)
                    throw fail(i, quoted(c) + " in " + label + " is not in the palette (colours come first)");
            }
            // Records the source line of the first row, counted from 1, with blank lines and
            // comments after the header left out.
            if (sprite->rows.empty())
                sprite->line = int(i + 1);
            sprite->rows.push_back(row);
        }
    }

    // These errors have no line number, since there is no line to point to. The first missing
    // drawing is reported, in the order tiles, leaf, frames, icons.
    auto missing = [&](const std::string& what) { return Error(source + ": " + what + " is not drawn"); };
    for (int d = 1; d <= 7; ++d)
        if (!have_tile[d - 1])
            throw missing("tile " + std::to_string(d));
    if (!have_leaf)
        throw missing("the leaf");
    for (int f = 0; f < 7; ++f)
        if (!have_frame[f])
            throw missing("frame " + std::to_string(f));
    if (!have_game_icon)
        throw missing("the toeizan icon");
    if (!have_numoji_icon)
        throw missing("the numoji icon");
    return art;
}

// Takes the width from the first row and relies on the others matching it, as parse guarantees. A
// sprite without rows gives a 0 x 0 image.
Image render(const Art& art, const Sprite& sprite)
{
    const int h = int(sprite.rows.size());
    const int w = h == 0 ? 0 : int(sprite.rows[0].size());
    Image image(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char c = sprite.rows[y][x];
            // Transparent pixels keep the fill value 0, so alpha is either 0 or 255 in the result.
            // A character outside the palette would make at() throw; parse has ruled that out.
            if (c != art.transparent)
                image.at(x, y) = rgb(art.palette.at(c));
        }
    return image;
}

Image build_sheet(const Art& art)
{
    using namespace sheet;
    // Starting from black keeps any cell that nothing is drawn into valid as image data. In the
    // top row, tiles take x 0 to 55, the leaf 56 to 63 and its mask 64 to 71.
    Image out(width, height, black);
    for (int d = 1; d <= 7; ++d)
        blit(out, render(art, art.tiles[d - 1]), 8 * (d - 1), 0);
    blit_sprite(out, render(art, art.leaf), leaf_x, 0, leaf_mask_x, 0);
    // The scratch cell at x 72 stays black: the game overwrites it.
    for (int f = 0; f < frame_count; ++f)
        blit_sprite(out, render(art, art.frames[f]), frame_size * f, frame_y, frame_size * f, frame_mask_y);
    return out;
}

// Gathers all the problems it finds instead of stopping at the first; an empty list means the
// sheet can be used.
std::vector<std::string> sheet_problems(const Image& img)
{
    using namespace sheet;
    std::vector<std::string> problems;
    // A wrong size ends the check at once, because the coordinates below hold only for the right
    // one and could fall outside the image.
    if (img.width != width || img.height != height) {
        problems.push_back("the sheet is " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                           ", it must be " + std::to_string(width) + " x " + std::to_string(height));
        return problems;
    }
    // Alpha is dropped so that comparisons concern the colour bits alone.
    auto rgb_at = [&](int x, int y) { return img.at(x, y) & 0xFFFFFFu; };
    auto where = [](int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; };

    // Drawing is mask by AND, then image by XOR: a mask pixel must be black
    // or white, and where it is white the image must be black, or the XOR
    // would tint the background.
    auto check_pair = [&](const std::string& what, int ix, int iy, int mx, int my, int w, int h) {
        int not_bw = 0, ink = 0, opaque = 0;
        std::string first_not_bw, first_ink;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t m = rgb_at(mx + x, my + y);
                if (m == 0)
                    ++opaque;
                // The increment comes last in the condition, so it runs once for each faulty
                // pixel, while the position is stored only when the count was still 0. The line
                // for stray ink works the same way.
                if (m != 0 && m != 0xFFFFFFu && not_bw++ == 0)
                    first_not_bw = where(mx + x, my + y);
                if (m == 0xFFFFFFu && rgb_at(ix + x, iy + y) != 0 && ink++ == 0)
                    first_ink = where(ix + x, iy + y);
            }
        if (not_bw > 0)
            problems.push_back(what + ": " + std::to_string(not_bw) +
                               " mask pixels are neither black nor white, first at " + first_not_bw);
        if (ink > 0)
            problems.push_back(what + ": " + std::to_string(ink) +
                               " image pixels are not black where the mask is white, first at " + first_ink);
        // A fully black image is legal, but a mask with no black pixel would leave the sprite
        // invisible.
        if (opaque == 0)
            problems.push_back(what + ": nothing is drawn");
    };

    check_pair("leaf left half", leaf_x, 0, leaf_mask_x, 0, leaf_half, 8);
    check_pair("leaf right half", leaf_x + leaf_half, 0, leaf_mask_x + leaf_half, 0, leaf_half, 8);
    // The cut runs between x 59 and x 60: some row must hold leaf on both sides.
    bool halves_meet = false;
    // Compares mask columns 67 and 68, the two sides of the cut. Ink on both sides in different
    // rows does not count, since the halves would not touch.
    for (int y = 0; y < 8; ++y)
        halves_meet =
            halves_meet || (rgb_at(leaf_mask_x + leaf_half - 1, y) == 0 && rgb_at(leaf_mask_x + leaf_half, y) == 0);
    if (!halves_meet)
        problems.push_back("the leaf's halves do not meet at x " + std::to_string(leaf_x + leaf_half));

    for (int y = 0; y < 8; ++y)
        for (int x = scratch_x; x < scratch_x + 8; ++x)
            if (rgb_at(x, y) != 0) {
                problems.push_back("the scratch cell is not black at " + where(x, y));
                // The break leaves the inner loop only; setting y to 8 ends the outer one as well,
                // so the cell is reported once.
                y = 8;
                break;
            }

    for (int f = 0; f < frame_count; ++f)
        check_pair("frame " + std::to_string(f), frame_size * f, frame_y, frame_size * f, frame_mask_y, frame_size,
                   frame_size);
    return problems;
}

// Integer division rounds down, so the source index stays inside the image. Going from 32 to 48,
// columns 0 to 5 come from source columns 0, 0, 1, 2, 2, 3: the pixels stay sharp but differ in
// width.
Image scale_nearest(const Image& image, int w, int h)
{
    Image out(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.at(x, y) = image.at(x * image.width / w, y * image.height / h);
    return out;
}

Image scale_down(const Image& image, int w, int h)
{
    // In units of 1/w (1/h) of a source pixel, source pixel s spans
    // [s w, (s + 1) w) and output pixel o spans [o W, (o + 1) W): the
    // overlaps are whole numbers, and so is every sum.
    const auto overlap = [](int s, int o, int source, int out) {
        // Length of the intersection of the two spans, or 0 when they do not meet. From 32 to 24,
        // output pixel 0 spans [0, 32) and takes 24 units of source pixel 0 and 8 of pixel 1.
        return std::max(0, std::min((s + 1) * out, (o + 1) * source) - std::max(s * out, o * source));
    };
    Image out(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The weights of one output pixel add up to image.width * image.height, which is 1024
            // for a 32 x 32 source, so area is not zero when the source has pixels.
            std::uint64_t area = 0, alpha = 0;
            std::uint64_t colour[3] = {};
            // Visits only the source pixels that touch this output pixel: it starts at the one
            // holding the near edge and stops at the first that begins on or past the far edge.
            // From 32 to 24, output 1 spans [32, 64) and reads source pixels 1 and 2, 16 units
            // each.
            for (int sy = y * image.height / h; sy < image.height && sy * h < (y + 1) * image.height; ++sy)
                for (int sx = x * image.width / w; sx < image.width && sx * w < (x + 1) * image.width; ++sx) {
                    const auto weight = static_cast<std::uint64_t>(overlap(sx, x, image.width, w)) *
                                        static_cast<std::uint64_t>(overlap(sy, y, image.height, h));
                    const std::uint32_t p = image.at(sx, sy);
                    // Colour is weighted by alpha as well as by area, so a fully transparent pixel
                    // lowers the alpha of the result without pulling its colour towards black.
                    const std::uint64_t a = weight * (p >> 24);
                    area += weight;
                    alpha += a;
                    for (int c = 0; c < 3; ++c)
                        colour[c] += a * (p >> (16 - 8 * c) & 0xFF);
                }
            // Adding half the divisor rounds to the nearest value: 255 over an area of 2 gives
            // 128.
            std::uint32_t p = static_cast<std::uint32_t>((alpha + area / 2) / area) << 24;
            // With no alpha there is no colour to average and the division would be by zero; the
            // pixel then stays 0.
            if (alpha != 0)
                for (int c = 0; c < 3; ++c)
                    p |= static_cast<std::uint32_t>((colour[c] + alpha / 2) / alpha) << (16 - 8 * c);
            out.at(x, y) = p;
        }
    return out;
}

namespace {

// Puts all the problems into one Error, a line each, so a broken sheet never reaches the encoder
// through here.
Image checked_sheet(const Art& art)
{
    Image sheet = build_sheet(art);
    const auto problems = sheet_problems(sheet);
    if (!problems.empty()) {
        std::string message = "the sprite sheet would be broken:";
        for (const auto& p : problems)
            message += "\n  " + p;
        throw Error(message);
    }
    return sheet;
}

constexpr int screen_w = 256, screen_h = 208;
// Shows wherever the street map has no tile.
constexpr std::uint32_t navy = 0xFF000040u;

// Reads the tiles back from the sheet and not from the drawings, so the picture shows what the
// sheet really holds. Tile d is at x 8 (d - 1).
Image street_scene(const Image& sheet)
{
    Image scene(screen_w, screen_h, navy);
    // The street as the game lays it out.
    for (int r = 0; r < static_cast<int>(toeizan::street::rows.size()); ++r) {
        for (int c = 0; c < toeizan::street::columns; ++c) {
            // 0 marks an empty cell. It must be skipped before the subtraction below, which would
            // otherwise give a negative column.
            const int d = toeizan::street::tile(c, r);
            if (d == 0)
                continue;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    scene.at(8 * c + x, 8 * r + y) = sheet.at(8 * (d - 1) + x, y);
        }
    }
    return scene;
}

// Mask by AND, then image by XOR, clipped to the destination.
void draw_masked(Image& dst, const Image& sheet, int ix, int iy, int mx, int my, int w, int h, int dx, int dy)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels off the destination are skipped one by one, so dx and dy may be negative or
            // hang over the right or lower edge. The sheet coordinates are not checked.
            const int tx = dx + x, ty = dy + y;
            if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height)
                continue;
            std::uint32_t& p = dst.at(tx, ty);
            // A white mask keeps the background and XOR with black leaves it: 0xFF000040 stays as
            // it is. A black mask clears it to 0, and XOR then puts in the image colour. Alpha is
            // masked out of the XOR and set again at the end.
            p = ((p & sheet.at(mx + x, my + y)) ^ (sheet.at(ix + x, iy + y) & 0xFFFFFFu)) | 0xFF000000u;
        }
}

// White cones of the three lamps, c = 64 i, widening by `spread` each side.
Image light_layer(int spread)
{
    Image light(screen_w, screen_h, black);
    for (int i = 0; i < 3; ++i) {
        const int c = 64 * i;
        for (int y = 0; y < screen_h; ++y) {
            // Runs from 0 on the top row to exactly 1 on the bottom one.
            const double t = double(y) / (screen_h - 1);
            // Each cone is 24 pixels wide at the top. With spread 85, the middle lamp (c = 64)
            // covers x 104 to 127 there and x 19 to 212 on the bottom row.
            const int left = int(std::lround(168 - c - spread * t));
            const int right = int(std::lround(191 - c + spread * t));
            // The edges can pass the screen: the first lamp would reach x 276 at the bottom, so
            // the span is cut to the image. Where cones overlap, white is simply written again.
            for (int x = std::max(left, 0); x <= std::min(right, screen_w - 1); ++x)
                light.at(x, y) = white;
        }
    }
    return light;
}

// White light keeps the scene and black hides it. The player is drawn afterwards and so appears in
// full colour even outside the cones.
Image composite(const Image& light, const Image& scene, const Image& sheet, int frame, int player_x)
{
    Image display(screen_w, screen_h, black);
    // Column 255 is left out of the copy and stays black from the fill, whatever light and scene
    // hold there.
    for (int y = 0; y < screen_h; ++y)
        for (int x = 0; x < screen_w - 1; ++x)
            display.at(x, y) = light.at(x, y) & scene.at(x, y);
    draw_masked(display, sheet, sheet::frame_size * frame, sheet::frame_y, sheet::frame_size * frame,
                sheet::frame_mask_y, 32, 32, player_x, 159);
    return display;
}

void draw_leaf(Image& scene, const Image& sheet, int x, int y)
{
    draw_masked(scene, sheet, sheet::leaf_x, 0, sheet::leaf_mask_x, 0, 8, 8, x, y);
}

// half is 0 for left or 1 for right, shifting image and mask together by 4: the right half comes
// from x 60 to 63, its mask from x 68 to 71.
void draw_leaf_half(Image& scene, const Image& sheet, int half, int x, int y)
{
    draw_masked(scene, sheet, sheet::leaf_x + 4 * half, 0, sheet::leaf_mask_x + 4 * half, 0, 4, 8, x, y);
}

// A cut under the middle lamp on night 3: the player on frame 3, the halves just parted.
Image cut_scene(const Image& sheet)
{
    // The halves go into the scene before the light is applied, so they show only where a cone
    // falls. They cover x 89 to 92 and 95 to 98, leaving a gap of two columns, the right one two
    // pixels lower.
    Image scene = street_scene(sheet);
    draw_leaf_half(scene, sheet, 0, 89, 150);
    draw_leaf_half(scene, sheet, 1, 95, 152);
    return composite(light_layer(85), scene, sheet, 3, 96);
}

}  // namespace

std::map<std::filesystem::path, std::string> generated_files(const Art& art)
{
    std::map<std::filesystem::path, std::string> files;
    // Comes first so that a broken sheet throws before other files are encoded and the caller gets
    // no partial set.
    files["tz-grp.bmp"] = encode_bmp(checked_sheet(art));
    const Image game_icon = render(art, art.game_icon);
    const Image numoji_icon = render(art, art.numoji_icon);
    files["generated/toeizan_icon.h"] = icon_header(game_icon);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::filesystem::path dir =
            std::filesystem::path("icons/hicolor") / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        // Sizes 16 and 24 are averaged down, as picking nearest pixels would drop whole rows of
        // the drawing. Size 32 goes through scale_nearest unchanged, and larger ones are enlarged
        // sharply.
        const auto scaled = [size](const Image& icon) {
            return size < icon.width ? scale_down(icon, size, size) : scale_nearest(icon, size, size);
        };
        files[dir / "toeizan.png"] = encode_png(scaled(game_icon));
        files[dir / "numoji.png"] = encode_png(scaled(numoji_icon));
    }
    // The picture for the README: a cut under the middle lamp on night 3.
    files["preview.png"] = encode_png(scale_nearest(cut_scene(build_sheet(art)), 512, 416));
    return files;
}

// Uses build_sheet without the check, so a sheet that generated_files would refuse can still be
// looked at.
std::map<std::filesystem::path, std::string> preview_files(const Art& art)
{
    std::map<std::filesystem::path, std::string> files;
    const Image sheet = build_sheet(art);
    files["sheet-6x.png"] = encode_png(scale_nearest(sheet, sheet.width * 6, sheet.height * 6));

    const Image scene = street_scene(sheet);
    const Image cones = light_layer(85);  // night 3
    {
        // The leaf is drawn on a copy, because the plain scene is used again as background for the
        // frames below.
        Image s = scene;
        draw_leaf(s, sheet, 112, 70);
        files["street.png"] = encode_png(scale_nearest(composite(cones, s, sheet, 0, 224), screen_w * 3, screen_h * 3));
        // Light that is white all over lets the whole street through, for comparison with the
        // cones.
        files["street-lit.png"] = encode_png(
            scale_nearest(composite(Image(screen_w, screen_h, white), s, sheet, 0, 224), screen_w * 3, screen_h * 3));
    }
    files["street-cut.png"] = encode_png(scale_nearest(cut_scene(sheet), screen_w * 3, screen_h * 3));
    {
        // Each frame alone, on black above and on the lit street below.
        constexpr int cell = 40;
        // A cell is 40 pixels, a 32-pixel frame with a margin of 4 on each side, so the strip is
        // 280 x 80.
        Image strip(cell * sheet::frame_count, cell * 2, 0xFF303030u);
        for (int f = 0; f < sheet::frame_count; ++f) {
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    strip.at(cell * f + 4 + x, 4 + y) = black;
                    // The background is cut from x 32 to 63 of the street at y 159, the height at
                    // which composite puts the player.
                    strip.at(cell * f + 4 + x, cell + 4 + y) = scene.at(32 + x, 159 + y);
                }
            // Has to follow the backgrounds, since masked drawing combines with what is already in
            // the destination.
            draw_masked(strip, sheet, 32 * f, sheet::frame_y, 32 * f, sheet::frame_mask_y, 32, 32, cell * f + 4, 4);
            draw_masked(strip, sheet, 32 * f, sheet::frame_y, 32 * f, sheet::frame_mask_y, 32, 32, cell * f + 4,
                        cell + 4);
        }
        files["frames.png"] = encode_png(scale_nearest(strip, strip.width * 5, strip.height * 5));
    }
    {
        // The size is 138 x 70: small icons at x 2 and 36, the enlarged one at x 72 to 135, and 2
        // pixels to spare at the right.
        Image icons(32 * 4 + 10, 32 * 2 + 6, 0xFF808080u);
        const Image game_icon = render(art, art.game_icon);
        const Image numoji_icon = render(art, art.numoji_icon);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Rendered icons are either opaque or clear at each pixel, so choosing between
                // icon and background is enough and no blending is needed. Each icon is shown on
                // white and on dark grey.
                const auto put = [&](const Image& icon, int ox, int oy, std::uint32_t bg) {
                    const std::uint32_t p = icon.at(x, y);
                    icons.at(ox + x, oy + y) = (p >> 24) != 0 ? p : bg;
                };
                put(game_icon, 2, 2, 0xFFFFFFFFu);
                put(game_icon, 36, 2, 0xFF3A3A3Au);
                put(numoji_icon, 2, 36, 0xFFFFFFFFu);
                put(numoji_icon, 36, 36, 0xFF3A3A3Au);
            }
        // Clear pixels are skipped here rather than filled, so this copy shows the grey of the
        // canvas through its corners.
        const Image big = scale_nearest(game_icon, 64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if ((big.at(x, y) >> 24) != 0)
                    icons.at(72 + x, 2 + y) = big.at(x, y);
        files["icons.png"] = encode_png(scale_nearest(icons, icons.width * 6, icons.height * 6));
    }
    return files;
}

}  // namespace art
