#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace toeizan {

// What the key scripts and the run records share: their file, their words
// and how a message shows them.

// Text for a message: control characters as \xNN, so that none of them
// reaches the terminal.
std::string shown(std::string_view s);

// The words of a line, split at blanks and tabs.
std::vector<std::string_view> split_words(std::string_view line);

// The text itself: after a UTF-8 byte-order mark, which Notepad and other
// editors write, or UTF-16 after its mark (Notepad's "Unicode") converted
// into *converted; a lone surrogate or odd last byte becomes U+FFFD, which
// no word of a script has.
std::string_view script_utf8(std::string_view text, std::string* converted);

// The whole of a regular file of at most 64 MiB into *text; refuses
// directories, devices and pipes before reading. False with "cannot read
// PATH: why" in *error.
bool read_script_file(const std::filesystem::path& path, std::string* text, std::string* error);

}  // namespace toeizan
