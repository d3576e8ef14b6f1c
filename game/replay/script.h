#pragma once

#include "platform/headless/headless_platform.h"
#include "run.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toeizan {

// Real lines are a few dozen bytes; a longer one is not a script.
constexpr std::size_t max_script_line = 4096;
// The game's ticks are compared as signed 32-bit differences, so times from
// 2^31 ms (about 25 days) on would wrap.
constexpr std::uint32_t max_script_time = 0x7FFFFFFF;

// Reads a key script: one `<ms> <event>` a line, times never decreasing,
// blank lines and lines starting with '#' ignored; a UTF-8 byte-order mark
// at the start is skipped, and UTF-16 with one is read as its UTF-8. On a malformed line returns nothing and says
// which line and why in *error, control characters shown escaped.
std::optional<std::vector<InputEvent>> parse_script(std::string_view text, std::string* error);

// The script in a regular file, a key script of times or a run
// (format_run) with its seed: refuses directories, devices and pipes before
// reading, then parses it. Says why in *error.
struct Script {
    std::vector<InputEvent> events;
    std::optional<RunRecord> run;
};
std::optional<Script> read_script_or_run(const std::filesystem::path& path, std::string* error);

}  // namespace toeizan
