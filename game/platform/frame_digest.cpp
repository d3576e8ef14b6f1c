/*
 * Hashing is put off, so showing a recent picture again costs one comparison. add() looks for an
 * equal picture among the kept copies and queues its index, while hash_pending() later replays
 * that queue into the context. Since the replay follows the queue, the digest does not depend on
 * when it happens.
 */
#include "platform/frame_digest.h"

#include <algorithm>
#include <bit>

namespace toeizan {

namespace {

// Enough for the farewell's two pictures; every other present is new.
constexpr std::size_t kept_limit = 2;

}  // namespace

FrameDigest::FrameDigest()
{
    sha256_init(&ctx_);
}

void FrameDigest::add(const Surface& picture)
{
    ++count_;
    const auto pixels = picture.pixels();
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (std::equal(kept_[i].begin(), kept_[i].end(), pixels.begin(), pixels.end())) {
            pending_.push_back(static_cast<std::uint8_t>(i));
            return;
        }
    }
    // The queued indices refer to kept_, so both are emptied before a slot is reused: for A, B, A,
    // C the queue 0, 1, 0 is hashed first, then C becomes index 0.
    if (kept_.size() == kept_limit)
        hash_pending();
    kept_.emplace_back(pixels.begin(), pixels.end());
    pending_.push_back(static_cast<std::uint8_t>(kept_.size() - 1));
}

void FrameDigest::hash_pending() const
{
    std::vector<std::uint8_t> bytes;
    for (const std::uint8_t i : pending_) {
        const auto& pixels = kept_[i];
        if constexpr (std::endian::native == std::endian::little) {
            // The pixels in memory are those bytes already.
            sha256_update(&ctx_, pixels.size() * sizeof(Colorref),
                          reinterpret_cast<const std::uint8_t*>(pixels.data()));
            continue;
        }
        bytes.resize(pixels.size() * 4);
        std::size_t at = 0;
        for (const Colorref c : pixels) {
            // Lowest byte first, so 0x00BBGGRR goes in as RR, GG, BB, 00, the same as on the
            // little-endian path.
            bytes[at++] = static_cast<std::uint8_t>(c);
            bytes[at++] = static_cast<std::uint8_t>(c >> 8);
            bytes[at++] = static_cast<std::uint8_t>(c >> 16);
            bytes[at++] = static_cast<std::uint8_t>(c >> 24);
        }
        sha256_update(&ctx_, bytes.size(), bytes.data());
    }
    pending_.clear();
    kept_.clear();
}

std::string FrameDigest::hex() const
{
    hash_pending();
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
