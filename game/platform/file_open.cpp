/*
 * Opens files and face blobs by handing the path's own string to the system, the C library or
 * HarfBuzz.
 */
#include "platform/file_open.h"

#include <fcntl.h>
#include <hb.h>

namespace toeizan {

int open_for_reading(const std::filesystem::path& path)
{
    // O_CLOEXEC closes the descriptor if the process executes another program.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

hb_blob_t* read_face_blob(const std::filesystem::path& path)
{
    // Mapped, not read: the full Mincho face is megabytes.
    return hb_blob_create_from_file_or_fail(path.c_str());
}

std::vector<std::string> utf8_arguments(int argc, char** argv)
{
    return {argv, argv + argc};
}

}  // namespace toeizan
