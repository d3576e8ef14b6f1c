/*
 * Feeds the bilingual messages to english_half, one table row at a time, and compares the string
 * it returns with the English expected.
 */
#include "platform/sdl/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace toeizan {
namespace {

// What a box without Japanese glyphs says for each of the game's messages.
TEST(EnglishHalf, KeepsTheEnglishOfEveryPairAndWhatNeedsNoTranslation)
{
    struct Case {
        const char* name;
        std::string message;
        std::string english;
    };
    const Case cases[] = {
        {"one pair", "ウィンドウを開けません / cannot open a window: x11 not available",
         "cannot open a window: x11 not available"},
        {"a pair with a path and a pair in brackets",
         "スプライト画像を読み込めません / cannot load the sprite sheet: /opt/game/tz-grp.bmp "
         "(ファイルがありません / file not found)",
         "cannot load the sprite sheet: /opt/game/tz-grp.bmp (file not found)"},
        {"Japanese with digits and punctuation inside brackets",
         "スプライト画像を読み込めません / cannot load the sprite sheet: a.bmp (画像が小さすぎます: 2 x 2、224 x 72 "
         "以上が必要です / image is 2 x 2, needs at least 224 x 72)",
         "cannot load the sprite sheet: a.bmp (image is 2 x 2, needs at least 224 x 72)"},
        {"Japanese left in a path", "開けません / cannot open: /home/灯影/x", "cannot open: /home/\?\?/x"},
        {"no pair at all", "plain words", "plain words"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row's name says which one
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(english_half(c.message), c.english) << c.name;
}

}  // namespace
}  // namespace toeizan
