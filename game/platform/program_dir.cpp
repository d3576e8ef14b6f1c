/*
 * Finds the running program's directory by reading Linux's /proc/self/exe link; a failed read
 * gives nothing instead of an exception.
 */
#include "program_dir.h"

#include <system_error>

namespace toeizan {

std::optional<std::filesystem::path> running_program_dir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return exe.parent_path();
}

}  // namespace toeizan
