#pragma once

#include "platform/headless/headless_platform.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace toeizan {

// Reads a key script: one `<ms> <event>` a line, times never decreasing,
// blank lines and lines starting with '#' ignored. On a malformed line
// returns nothing and says which line and why in *error.
std::optional<std::vector<InputEvent>> parse_script(std::istream& in, std::string* error);

}  // namespace toeizan
