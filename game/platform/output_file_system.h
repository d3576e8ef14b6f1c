#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The system calls behind OutputFile, one file of them for each system
// (output_file_posix.cpp, win/output_file_win.cpp). Each gives back why it
// failed, in the system's words, or an empty string when it did not; fd is
// the C library's descriptor of the new file.
namespace toeizan::output_file_system {

// Checks what path names and makes a new, empty file beside where it leads,
// with the permissions (and where the system has them, owner, group and
// extended attributes) the file there has, a new file's if none: target is
// path with links followed, temp the new file's path, not_kept what could
// not be copied over and why, empty if nothing.
std::string open_beside(const std::filesystem::path& path, std::filesystem::path& target, std::filesystem::path& temp,
                        int& fd, std::string& not_kept);

// Writes at the position, moving it on.
std::string write(int fd, const std::uint8_t* data, std::size_t size);
// Where the next write goes, and moving it.
std::string position(int fd, std::uint64_t& offset);
std::string seek(int fd, std::uint64_t offset);

// Writes to standard output in binary, in one go.
std::string write_stdout(const std::uint8_t* data, std::size_t size);

// Flushes the new file to the disk and closes fd, whatever happens.
std::string finish_new_file(int fd);

// Puts the closed temp over target in one step; on a failure removes temp.
std::string put_in_place(const std::filesystem::path& temp, const std::filesystem::path& target);

// Closes fd (unless -1) and removes temp (unless empty).
void remove_new_file(int fd, const std::filesystem::path& temp);

}  // namespace toeizan::output_file_system
