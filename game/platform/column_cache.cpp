/*
 * Keeps the laid-out ink of text columns so that it can be drawn again in any colour. entries_
 * owns keys and ink, while order_ lists pointers to those keys from least to most recently used,
 * and each entry remembers its place in the list. The map, the list and bytes_ must change
 * together: find moves an entry to the back, add appends one, and trim removes from the front
 * until bytes_ is within limit_.
 */
#include "column_cache.h"

#include <functional>
#include <string_view>
#include <utility>

namespace toeizan {

std::size_t ColumnInk::bytes() const
{
    return sizeof(ColumnInk) + glyphs.capacity() * sizeof(Glyph) + alpha.capacity() + lines.capacity() * sizeof(Line);
}

void ColumnInk::draw(Surface& dst, Colorref colour) const
{
    for (const Glyph& g : glyphs)
        blend_coverage(dst, g.box, alpha.data() + g.at, colour);
    for (const Line& l : lines)
        dst.fill_rect(l.x0, l.y0, l.x1 - l.x0, l.y1 - l.y0, colour);
}

// Equal keys must hash equally, so only fields that the key's comparison covers may be mixed in.
std::size_t ColumnKeyHash::operator()(const ColumnKey& key) const noexcept
{
    std::size_t h = std::hash<std::string_view>{}(key.text);
    const auto mix = [&](auto v) { h ^= std::hash<decltype(v)>{}(v) + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2); };
    mix(key.bold_face);
    mix(key.size);
    mix(key.style.gray);
    mix(key.style.load_flags);
    mix(key.style.embolden_x.raw());
    mix(key.style.embolden_y.raw());
    mix(key.style.italic);
    mix(key.decoration);
    mix(key.x);
    mix(key.y);
    mix(key.width);
    mix(key.height);
    return h;
}

const ColumnInk* ColumnCache::find(const ColumnKey& key)
{
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
        ++misses_;
        return nullptr;
    }
    ++hits_;
    // splice relinks the node without copying it, so the stored place stays valid.
    order_.splice(order_.end(), order_, it->second.place);
    // The pointer lasts only while the entry does: add, set_limit and clear can each remove it.
    return &it->second.ink;
}

void ColumnCache::add(ColumnKey key, ColumnInk ink)
{
    ink.glyphs.shrink_to_fit();
    ink.alpha.shrink_to_fit();
    ink.lines.shrink_to_fit();
    // The key with its text, the map's node and bucket, the list's node.
    const std::size_t bytes = ink.bytes() + sizeof(ColumnKey) + key.text.capacity() + sizeof(Entry) + 8 * sizeof(void*);
    if (bytes > limit_ || entries_.contains(key))
        return;
    // The list needs the address of the key inside the map, so place is filled in after the entry
    // exists.
    const auto it = entries_.emplace(std::move(key), Entry{std::move(ink), bytes, {}}).first;
    it->second.place = order_.insert(order_.end(), &it->first);
    bytes_ += bytes;
    trim();
}

void ColumnCache::set_limit(std::size_t bytes)
{
    limit_ = bytes;
    trim();
}

void ColumnCache::clear()
{
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

void ColumnCache::trim()
{
    while (bytes_ > limit_) {
        // The entry is looked up before pop_front and erased last, because the list points at a
        // key that the erase destroys.
        const auto it = entries_.find(*order_.front());
        bytes_ -= it->second.bytes;
        order_.pop_front();
        entries_.erase(it);
    }
}

}  // namespace toeizan
