// The sprite sheet's reader from the bytes of a file: any bytes give a
// surface of the size the header promises, or a one-line refusal.
#include "platform/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    const auto surface = toeizan::decode_bitmap({data, size}, &error);
    if (!surface) {
        if (error.empty() || error.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    if (surface->width() <= 0 || surface->height() <= 0 ||
        surface->pixels().size() != static_cast<std::size_t>(surface->width()) * surface->height())
        std::abort();
    // Every pixel is a COLORREF: nothing in the top byte.
    for (const auto p : surface->pixels())
        if (p >> 24 != 0)
            std::abort();
    return 0;
}
