#include "platform/program_dir.h"

#include <windows.h>

#include <string>

namespace toeizan {

std::optional<std::filesystem::path> running_program_file()
{
    // Paths can be longer than MAX_PATH; the buffer grows until it holds it.
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (n == 0)
            return std::nullopt;
        if (n < file.size()) {
            file.resize(n);
            return std::filesystem::path(file);
        }
        file.resize(file.size() * 2);
    }
}

std::optional<std::filesystem::path> running_program_dir()
{
    auto exe = running_program_file();
    if (!exe)
        return std::nullopt;
    return exe->parent_path();
}

}  // namespace toeizan
