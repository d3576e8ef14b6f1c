#pragma once

#include <filesystem>
#include <optional>

namespace toeizan {

// The directory of the running program, through the real path of the
// executable so that a symbolic link to the game still finds the files
// beside it; nothing where the system cannot tell.
std::optional<std::filesystem::path> running_program_dir();

#ifdef _WIN32
// The running program's file ("...\\toeizan-replay.exe"), for messages that
// must name the program the user started.
std::optional<std::filesystem::path> running_program_file();
#endif

}  // namespace toeizan
