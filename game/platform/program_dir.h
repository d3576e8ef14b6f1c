#pragma once

#include <filesystem>
#include <optional>

namespace toeizan {

// The directory of the running program, through the real path of the
// executable so that a symbolic link to the game still finds the files
// beside it; nothing where the system cannot tell.
std::optional<std::filesystem::path> running_program_dir();

}  // namespace toeizan
