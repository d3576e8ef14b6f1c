#pragma once

#include "glyph_raster.h"
#include "surface.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace toeizan {

// What one column leaves on a display of a given size, whatever its colour
// and whatever lies under it: the glyphs' coverage in drawing order (later
// glyphs blend over earlier ones where they overlap), then the decoration
// lines, filled in the colour.
struct ColumnInk {
    struct Glyph {
        GlyphCoverage box;
        std::size_t at;  // into alpha
    };
    struct Line {
        int x0, y0, x1, y1;
    };
    std::vector<Glyph> glyphs;
    std::vector<unsigned char> alpha;
    std::vector<Line> lines;

    std::size_t bytes() const;
    // On a display of the size the ink was laid for.
    void draw(Surface& dst, Colorref colour) const;
};

// Everything a column's ink depends on.
struct ColumnKey {
    bool bold_face;  // drawn with the font's own bold face, not its regular one
    int size;
    GlyphStyle style;
    std::uint8_t decoration;
    int x, y;
    int width, height;  // the display's
    std::string text;
    bool operator==(const ColumnKey&) const = default;
};

struct ColumnKeyHash {
    std::size_t operator()(const ColumnKey& key) const noexcept;
};

// Columns drawn before, the least recently drawn dropped first once their
// bytes pass the limit.
class ColumnCache {
public:
    explicit ColumnCache(std::size_t limit) : limit_(limit) {}

    // The ink kept for the key, now the most recently drawn; nullptr if none.
    const ColumnInk* find(const ColumnKey& key);
    // A column over the limit on its own is not kept.
    void add(ColumnKey key, ColumnInk ink);
    void set_limit(std::size_t bytes);
    void clear();

    struct Stats {
        std::size_t bytes;
        std::size_t columns;
        std::uint64_t hits;
        std::uint64_t misses;
    };
    Stats stats() const { return {bytes_, entries_.size(), hits_, misses_}; }

private:
    struct Entry {
        ColumnInk ink;
        std::size_t bytes;
        std::list<const ColumnKey*>::iterator place;
    };

    void trim();

    std::unordered_map<ColumnKey, Entry, ColumnKeyHash> entries_;
    // The keys in the map, the least recently drawn first: a map's nodes stay put.
    std::list<const ColumnKey*> order_;
    std::size_t bytes_ = 0;
    std::size_t limit_;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
};

}  // namespace toeizan
