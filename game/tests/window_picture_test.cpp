// Drawing the picture into framebuffers of the formats SDL may hand out:
// those SDL has to convert to, and one it cannot.
#include "platform/sdl/window_picture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace toeizan {
namespace {

struct Format {
    explicit Format(Uint32 which) : f(SDL_AllocFormat(which)) {}
    ~Format() { SDL_FreeFormat(f); }
    Format(const Format&) = delete;
    Format& operator=(const Format&) = delete;
    SDL_PixelFormat* f;
};

// Two by one: red, then blue (COLORREF: red in the lowest byte).
const std::vector<std::uint32_t> picture{0x0000FF, 0xFF0000};

TEST(WindowPicture, AFormatSdlConvertsToGetsEachPixelAsASquareOfTheZoom)
{
    const Format rgb565(SDL_PIXELFORMAT_RGB565);
    ASSERT_NE(rgb565.f, nullptr) << SDL_GetError();
    // Four by two pixels at zoom 2, two bytes each.
    std::vector<std::uint16_t> pixels(4 * 2, 0x1234);
    const PictureTarget target{reinterpret_cast<std::uint8_t*>(pixels.data()), 4 * 2, rgb565.f, 0, 0};
    ASSERT_TRUE(draw_picture_rect(target, picture, 2, {2, 0, 0}, {0, 0, 2, 1})) << SDL_GetError();
    const std::uint16_t red = 0xF800, blue = 0x001F;
    EXPECT_EQ(pixels, (std::vector<std::uint16_t>{red, red, blue, blue, red, red, blue, blue}));
}

TEST(WindowPicture, AFormatSdlCannotConvertToIsAFailureWithSdlsReason)
{
    const Format indexed(SDL_PIXELFORMAT_INDEX8);
    ASSERT_NE(indexed.f, nullptr) << SDL_GetError();
    std::vector<std::uint8_t> pixels(2, 0);
    const PictureTarget target{pixels.data(), 2, indexed.f, 0, 0};
    SDL_ClearError();
    EXPECT_FALSE(draw_picture_rect(target, picture, 2, {1, 0, 0}, {0, 0, 2, 1}));
    EXPECT_STRNE(SDL_GetError(), "");
}

}  // namespace
}  // namespace toeizan
