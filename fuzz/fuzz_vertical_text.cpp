// A column of vertical text: UTF-8 bytes of any kind, in any size, weight and
// decoration, drawn onto a surface at any place, with the face the game uses,
// found once.
#include "platform/font_match.h"
#include "platform/surface.h"
#include "texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

std::unique_ptr<toeizan::VerticalFont> font;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string error;
    font = toeizan::match_vertical_font(toeizan::texts::all, &error);
    if (!font) {
        std::fprintf(stderr, "fuzz_vertical_text: %s\n", error.c_str());
        std::exit(1);
    }
    return 0;
}

// Input: size, weight and decoration, then x and y, then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length)
{
    if (length < 6)
        return 0;
    // Sizes beyond the game's few dozen pixels only cost time here: up to 512.
    const int size = 1 + ((data[0] | data[1] << 8) % 512);
    const int weight = data[2] * 4;
    const std::uint8_t decoration = data[3] & 7;
    // Places around and outside the 256 x 208 display.
    const int x = static_cast<int>(data[4]) * 2 - 128;
    const int y = static_cast<int>(data[5]) * 2 - 200;
    const std::string_view text(reinterpret_cast<const char*>(data + 6), length - 6);

    toeizan::Surface display(256, 208);
    font->draw_column(display, x, y, text, toeizan::white, size, weight, decoration);
    return 0;
}
