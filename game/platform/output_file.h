#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace toeizan {

// A file the tools write, such that a failed or unfinished write never costs
// what was at its path before. The bytes go into a new file beside the
// target, which is renamed over it only once they are all written; anything
// else removes that new file and nothing more.
//
// What the path may name:
// - nothing yet: the file is made, with the permissions of a new file;
// - a regular file: it is replaced by the new one, which keeps its
//   permissions, owner, group and extended attributes where the system
//   lets it (not_kept() says what it did not); hard links to the old file
//   keep the old contents; on Windows a read-only file is refused, as the
//   system would refuse to replace it;
// - a symbolic link: the file it leads to, as above; the link stays;
// - "-": standard output, written in one go once everything is ready, so
//   that a pipe gets a whole file or nothing (held in memory until then);
// - anything else (a directory, a pipe, a device, a link to nothing) is
//   refused by open(), before anything is touched.
//
// The system calls are behind output_file_system.h; a port gives its own.
class OutputFile {
public:
    OutputFile() = default;
    // A file never committed is taken away again.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False, with the reason in why(), if the path cannot take a file.
    bool open(const std::filesystem::path& path);

    // Appends; false once any write has failed.
    bool write(const void* data, std::size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    bool write(const std::vector<std::uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
    // Writes over bytes already written, from offset on.
    bool write_at(std::uint64_t offset, const std::vector<std::uint8_t>& bytes);

    // Every byte is written: the new file is flushed to the disk and
    // closed, still beside the target, so that putting it in place later
    // can never leave an empty file. False, with the reason in why(), if
    // that or any write failed; the target is as it was.
    bool close();
    // Puts the file in place, closing it first if close() was not called;
    // false, with the reason in why(), if any write or this last step
    // failed, and then the target is as it was.
    bool commit();
    // Takes the unfinished file away now; the target is as it was.
    void discard();

    bool is_open() const { return fd_ >= 0 || to_stdout_ || !temp_.empty(); }
    // Why the file cannot be written, as the system says it ("No space
    // left on device"); the caller names the path in its own message.
    const std::string& why() const { return why_; }
    // What of the replaced file the new one could not keep ("its owner
    // and group: Operation not permitted"); empty when it kept everything.
    const std::string& not_kept() const { return not_kept_; }

private:
    bool fail(int err);
    bool fail(const std::string& why);

    std::filesystem::path target_;  // where the file goes, links followed
    std::filesystem::path temp_;    // the new file beside it
    int fd_ = -1;                   // -1 once closed
    bool to_stdout_ = false;
    std::vector<std::uint8_t> held_;  // everything for standard output
    std::string why_;
    std::string not_kept_;
};

}  // namespace toeizan
