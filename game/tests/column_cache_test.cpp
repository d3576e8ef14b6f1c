/*
 * Tests the cache that keeps drawn text columns by key, and the drawing of one cached column onto
 * a surface. The cache tests build keys that differ in known fields and inks marked by a tag, then
 * use lookups and the cache's own statistics to see what was kept. Lookups are not neutral here:
 * each one changes the hit or miss counts, and a hit also renews an entry's place in the dropping
 * order, so the order of the checks matters. The last test needs no cache and compares single
 * pixels after a draw.
 */
#include "platform/column_cache.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace toeizan {
namespace {

ColumnKey key_at(int y)
{
    return {false, 12, GlyphStyle{true, 0, {}, {}, false}, 0, 243, y, 256, 208, "「日々、精進じゃ。」"};
}

// Ink of a given number of alpha bytes, told apart by its first glyph's x.
ColumnInk ink(int tag, std::size_t alpha_bytes = 100)
{
    ColumnInk i;
    i.glyphs.push_back({{tag, 0, 1, 1}, 0});
    i.alpha.assign(alpha_bytes, 255);
    return i;
}

TEST(ColumnCacheTest, AColumnIsFoundByAnEqualKeyAndByNoOtherOne)
{
    ColumnCache cache(1 << 20);
    cache.add(key_at(12), ink(7));
    const ColumnKey same = key_at(12);
    ASSERT_NE(cache.find(same), nullptr);
    EXPECT_EQ(cache.find(same)->glyphs[0].box.x, 7);
    // Equal keys must hash alike or a hashed lookup could miss them. Unequal keys are not required
    // to hash apart, so that is not checked.
    EXPECT_EQ(ColumnKeyHash{}(same), ColumnKeyHash{}(key_at(12)));

    struct Case {
        const char* name;
        std::function<void(ColumnKey&)> change;
    };
    const Case cases[] = {
        {"the bold face", [](ColumnKey& k) { k.bold_face = true; }},
        {"another size", [](ColumnKey& k) { k.size = 13; }},
        {"one bit", [](ColumnKey& k) { k.style.gray = false; }},
        {"other load flags", [](ColumnKey& k) { k.style.load_flags = 2; }},
        {"emboldened across", [](ColumnKey& k) { k.style.embolden_x = Fixed26::pixels(1); }},
        {"emboldened down", [](ColumnKey& k) { k.style.embolden_y = Fixed26::pixels(1); }},
        {"italic", [](ColumnKey& k) { k.style.italic = true; }},
        {"underlined", [](ColumnKey& k) { k.decoration = 2; }},
        {"one pixel left", [](ColumnKey& k) { k.x -= 1; }},
        {"one pixel down", [](ColumnKey& k) { k.y += 1; }},
        {"a narrower display", [](ColumnKey& k) { k.width -= 1; }},
        {"a shorter display", [](ColumnKey& k) { k.height -= 1; }},
        {"another text", [](ColumnKey& k) { k.text = "「日々、精進じゃ」"; }},
        {"the text's first bytes", [](ColumnKey& k) { k.text.resize(3); }},
    };
    for (const Case& c : cases) {
        // A fresh key each time keeps every case to a single change.
        ColumnKey other = key_at(12);
        c.change(other);
        EXPECT_EQ(cache.find(other), nullptr) << c.name;
    }
    const auto stats = cache.stats();
    // The two hits are the lookups of `same` above; each case then adds one miss. Another lookup
    // before this point would upset both counts.
    EXPECT_EQ(stats.hits, 2u);
    EXPECT_EQ(stats.misses, std::size(cases));
    EXPECT_EQ(stats.columns, 1u);
}

TEST(ColumnCacheTest, KeepsWithinItsLimitDroppingTheLeastRecentlyDrawn)
{
    ColumnCache cache(1 << 20);
    cache.add(key_at(0), ink(0));
    const std::size_t one = cache.stats().bytes;
    ASSERT_GT(one, 100u);
    // Room for two and a half entries: two fit, a third forces one out. The size is measured
    // because an entry may count for more than its alpha bytes.
    cache.set_limit(one * 5 / 2);

    cache.add(key_at(1), ink(1));  // 0 1
    // This lookup also makes 0 more recent than 1, which is why adding 2 drops 1.
    EXPECT_NE(cache.find(key_at(0)), nullptr) << "both fit";
    cache.add(key_at(2), ink(2));  // 1 dropped: 0 2
    EXPECT_EQ(cache.stats().columns, 2u);
    EXPECT_LE(cache.stats().bytes, one * 5 / 2);
    EXPECT_EQ(cache.find(key_at(1)), nullptr) << "the least recently drawn is dropped";
    ASSERT_NE(cache.find(key_at(0)), nullptr) << "the one drawn again is kept";
    EXPECT_EQ(cache.find(key_at(0))->glyphs[0].box.x, 0);
    // Looked up after 0, so 2 is the entry that survives the lower limit below.
    ASSERT_NE(cache.find(key_at(2)), nullptr);

    // A column over the limit on its own is not kept, and pushes none out.
    cache.add(key_at(3), ink(3, one * 3));
    EXPECT_EQ(cache.find(key_at(3)), nullptr);
    EXPECT_EQ(cache.stats().columns, 2u);

    // Lowering the limit drops at once; clearing drops all.
    cache.set_limit(one * 3 / 2);
    EXPECT_EQ(cache.stats().columns, 1u);
    EXPECT_NE(cache.find(key_at(2)), nullptr) << "the most recently drawn stays";
    cache.clear();
    EXPECT_EQ(cache.stats().columns, 0u);
    EXPECT_EQ(cache.stats().bytes, 0u);
    EXPECT_EQ(cache.find(key_at(2)), nullptr);
}

TEST(ColumnInkTest, EachGlyphBlendsOverWhatIsThereThenTheLinesFill)
{
    ColumnInk i;
    // Two glyphs overlapping at (1, 0): blended there twice.
    i.glyphs.push_back({{0, 0, 2, 1}, 0});
    // The second number is where the glyph's alpha starts: this one reads 128, 0 from index 2, the
    // first reads 255, 128 from index 0.
    i.glyphs.push_back({{1, 0, 2, 1}, 2});
    i.alpha = {255, 128, 128, 0};
    i.lines.push_back({0, 2, 3, 3});
    const Colorref navy = rgb(0, 0, 64), red = rgb(255, 0, 0);
    Surface s(3, 3, navy);
    i.draw(s, red);
    EXPECT_EQ(s.pixel(0, 0), red);
    // The second blend starts from the result of the first, not from navy.
    EXPECT_EQ(s.pixel(1, 0), blend_pixel(blend_pixel(navy, red, 128), red, 128));
    EXPECT_EQ(s.pixel(2, 0), navy) << "alpha 0 leaves the pixel alone";
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(s.pixel(x, 1), navy);
        EXPECT_EQ(s.pixel(x, 2), red) << "the line at " << x;
    }
}

}  // namespace
}  // namespace toeizan
