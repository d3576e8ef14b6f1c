#include "platform/program_dir.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

// Under node the file system is the real one, and the program is the script
// node runs; in a page there is no such directory.
// clang-format off
EM_JS(char*, script_dir, (), {
    if (typeof scriptDirectory !== 'string' || typeof process === 'undefined')
        return 0;
    return allocateUTF8(scriptDirectory);
});
// clang-format on

namespace toeizan {

std::optional<std::filesystem::path> running_program_dir()
{
    char* dir = script_dir();
    if (!dir)
        return std::nullopt;
    std::filesystem::path path(dir);
    std::free(dir);
    return path.parent_path();
}

}  // namespace toeizan
