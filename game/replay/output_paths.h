#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace toeizan {

// A file the tool reads or writes, with the option that named it.
struct NamedFile {
    std::string option;  // "--trace"
    std::filesystem::path path;
};

// Where a path lands: made absolute, its folders resolved and a link at
// the path itself followed, as writing through it would; it need not exist.
std::filesystem::path landing_place(const std::filesystem::path& path);

// Whether a file name has the form of the pictures' names (0001.png,
// 000001.png, and past 9999 pictures 10000.png).
bool is_picture_name(const std::filesystem::path& name);

// Two of files that land on one file, or one that lands on a picture's
// name in picture_dir (which must exist), as a message naming both
// options; nothing when every file has a place of its own. Standard output
// ("-") is no place. Names are compared without case on Windows.
std::optional<std::string> output_clash(const std::vector<NamedFile>& files,
                                        const std::optional<std::filesystem::path>& picture_dir);

// Folders made for a run, taken away again (where still empty) unless the
// run keeps them.
class MadeFolders {
public:
    MadeFolders() = default;
    ~MadeFolders();
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

    // Makes dir and whatever folders above it are missing; the system's
    // reason in *why if it cannot.
    bool make(const std::filesystem::path& dir, std::string* why);
    // The run put its files in place: the folders stay.
    void keep() { made_.clear(); }

private:
    std::vector<std::filesystem::path> made_;  // deepest first
};

}  // namespace toeizan
