#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

struct hb_blob_t;

namespace toeizan {

// Every file the program opens goes through here. Paths are UTF-8 in the
// program (std::filesystem::path::string()); the system's own call takes
// them as it wants them (wide on Windows), always in binary mode.

// A descriptor for reading, or -1 with errno set. Never blocks on a FIFO or a
// device in a file's place.
int open_for_reading(const std::filesystem::path& path);

// std::fopen's modes ("rb", "wb").
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// The whole file as HarfBuzz's blob, shared by FreeType and HarfBuzz; nullptr
// when it cannot be read.
hb_blob_t* read_face_blob(const std::filesystem::path& path);

// The program's arguments in UTF-8, whatever encoding main was handed.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace toeizan
