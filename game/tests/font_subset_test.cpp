// The browser ships IPA Mincho cut down to the game's characters; it must
// draw every text of the game exactly as the full face does.
#include "platform/surface.h"
#include "platform/vertical_text.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace toeizan {
namespace {

const std::filesystem::path full_face = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
const std::filesystem::path subset_face = TOEIZAN_SUBSET_FONT;

// Texts the game composes, beside its fixed ones.
const std::string_view composed[] = {
    "第一夜",
    "第二百五十五夜",
    "- 三回目（一晩三回） -",
    "本日の最高記録 ─ 第十二夜",
};

TEST(FontSubset, DrawsEveryTextOfTheGameAsTheFullFaceDoes)
{
    if (!std::filesystem::exists(full_face))
        GTEST_SKIP() << "no " << full_face;
    std::string error;
    auto full = VerticalFont::open_face(full_face, 0, texts::all, &error);
    ASSERT_NE(full, nullptr) << error;
    auto subset = VerticalFont::open_face(subset_face, 0, texts::all, &error);
    ASSERT_NE(subset, nullptr) << error;

    std::vector<std::string_view> all(texts::all.begin(), texts::all.end());
    all.insert(all.end(), std::begin(composed), std::end(composed));
    struct Style {
        int size, weight;
    };
    // The game's sizes and weights, and a few either side of them.
    const Style styles[] = {{12, 0}, {12, 700}, {26, 0}, {34, 700}, {34, 0}, {9, 0}, {17, 0}, {48, 700}};
    for (const auto text : all) {
        for (const auto [size, weight] : styles) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(size) + " px, weight " + std::to_string(weight));
            Surface a(256, 208, black), b(256, 208, black);
            full->draw_column(a, 255, 0, text, rgb(255, 255, 0), size, weight, 0);
            subset->draw_column(b, 255, 0, text, rgb(255, 255, 0), size, weight, 0);
            int differ = 0;
            for (int y = 0; y < 208; ++y)
                for (int x = 0; x < 256; ++x)
                    differ += a.pixel(x, y) != b.pixel(x, y);
            EXPECT_EQ(differ, 0) << "pixels differ";
        }
    }
}

}  // namespace
}  // namespace toeizan
