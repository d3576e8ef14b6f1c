#pragma once

#include "platform/surface.h"

#include <nettle/sha2.h>

#include <string>

namespace toeizan {

// A running SHA-256 over every picture presented, in order: each pixel
// 0x00BBGGRR as four little-endian bytes, row by row. Two runs that showed
// the same pictures in the same order have the same digest, on any system.
class FrameDigest {
public:
    FrameDigest();

    void add(const Surface& picture);

    // The digest of the pictures so far, in lower-case hex; adding goes on.
    std::string hex() const;
    long long count() const { return count_; }

private:
    sha256_ctx ctx_{};
    long long count_ = 0;
};

}  // namespace toeizan
