#include "platform/frame_digest.h"

#include <cstdint>
#include <vector>

namespace toeizan {

FrameDigest::FrameDigest()
{
    sha256_init(&ctx_);
}

void FrameDigest::add(const Surface& picture)
{
    const auto pixels = picture.pixels();
    std::vector<std::uint8_t> bytes(pixels.size() * 4);
    std::size_t i = 0;
    for (const Colorref c : pixels) {
        bytes[i++] = static_cast<std::uint8_t>(c);
        bytes[i++] = static_cast<std::uint8_t>(c >> 8);
        bytes[i++] = static_cast<std::uint8_t>(c >> 16);
        bytes[i++] = static_cast<std::uint8_t>(c >> 24);
    }
    sha256_update(&ctx_, bytes.size(), bytes.data());
    ++count_;
}

std::string FrameDigest::hex() const
{
    // Finishing resets a context, so finish a copy.
    sha256_ctx done = ctx_;
    std::uint8_t out[SHA256_DIGEST_SIZE];
    sha256_digest(&done, sizeof out, out);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : out) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace toeizan
