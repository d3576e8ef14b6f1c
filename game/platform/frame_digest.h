#pragma once

#include "platform/surface.h"

#include <nettle/sha2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace toeizan {

// A running SHA-256 over every picture presented, in order: each pixel
// 0x00BBGGRR as four little-endian bytes, row by row. Two runs that showed
// the same pictures in the same order have the same digest, on any system.
//
// Hashing a picture takes a millisecond in a page, and a burst of Esc
// releases in the farewell presents the same two pictures tens of thousands
// of times within one wait; so a picture that is one of the last two kept
// is only counted, and the pictures are hashed once a new one needs room or
// the digest is asked for.
class FrameDigest {
public:
    FrameDigest();

    void add(const Surface& picture);

    // The digest of the pictures so far, in lower-case hex; adding goes on.
    std::string hex() const;
    long long count() const { return count_; }

private:
    void hash_pending() const;

    mutable sha256_ctx ctx_{};
    long long count_ = 0;
    mutable std::vector<std::vector<Colorref>> kept_;  // distinct pictures not yet hashed
    mutable std::vector<std::uint8_t> pending_;        // indices into kept_, in order of presenting
};

}  // namespace toeizan
