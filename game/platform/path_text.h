#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace toeizan {

// Paths are UTF-8 text in the program on every system: string() and a path
// made from a std::string use the ANSI code page on Windows, which cannot
// hold every name a user's folder may have.
inline std::string utf8_path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

inline std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::u8string(text.begin(), text.end());
}

// A path for an error message: control characters become '?', so the
// message stays on one line whatever bytes the path holds.
inline std::string printable_path(const std::filesystem::path& path)
{
    std::string s = utf8_path(path);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return s;
}

}  // namespace toeizan
