#pragma once

#include <filesystem>
#include <string>

namespace toeizan {

// A path for an error message: control characters become '?', so the
// message stays on one line whatever bytes the path holds.
inline std::string printable_path(const std::filesystem::path& path)
{
    std::string s = path.string();
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return s;
}

}  // namespace toeizan
