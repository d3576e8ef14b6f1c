#include "replay/output_paths.h"

#include "platform/path_text.h"

#include <algorithm>
#include <system_error>
#ifdef _WIN32
#include <windows.h>
#endif

namespace toeizan {

namespace {

// A path as the file system tells names apart: Windows folds the case of
// every letter (Ä and ä, Ａ and ａ), not only of A to Z.
std::filesystem::path::string_type key(const std::filesystem::path& path)
{
    auto text = path.native();
#ifdef _WIN32
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
#endif
    return text;
}

bool same_place(const std::filesystem::path& a, const std::filesystem::path& b)
{
    if (key(landing_place(a)) == key(landing_place(b)))
        return true;
    // Hard links, and names a file system on Linux folds.
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::filesystem::path landing_place(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(path, ec);
    if (ec)
        whole = path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(whole, ec);
    return ec ? whole.lexically_normal() : resolved;
}

bool is_picture_name(const std::filesystem::path& name)
{
    // A long run's numbers outgrow the four or six digits: 10000.png.
    const std::string text = utf8_path(name);
    if (text.size() < 8 || key(path_from_utf8(text.substr(text.size() - 4))) != key(".png"))
        return false;
    return std::all_of(text.begin(), text.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> output_clash(const std::vector<NamedFile>& files,
                                        const std::optional<std::filesystem::path>& picture_dir)
{
    const auto pictures = picture_dir ? std::optional(key(landing_place(*picture_dir))) : std::nullopt;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const NamedFile& f = files[i];
        if (f.path == "-")
            continue;
        const std::filesystem::path place = landing_place(f.path);
        if (pictures && key(place.parent_path()) == *pictures && is_picture_name(place.filename()))
            return f.option + " " + printable_path(f.path) + " is where --png puts a picture";
        for (std::size_t j = 0; j < i; ++j) {
            if (files[j].path != "-" && same_place(files[j].path, f.path))
                return files[j].option + " and " + f.option + " name the same file, " + printable_path(f.path);
        }
    }
    return std::nullopt;
}

MadeFolders::~MadeFolders()
{
    for (const auto& dir : made_) {
        std::error_code ec;
        // Only an empty folder goes.
        std::filesystem::remove(dir, ec);
    }
}

bool MadeFolders::make(const std::filesystem::path& dir, std::string* why)
{
    // Each level as written, so that up/../frames counts up among them.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path at;
    std::error_code ec;
    for (const auto& part : dir) {
        at /= part;
        if (!part.empty() && part != "." && part != ".." &&
            !std::filesystem::exists(std::filesystem::symlink_status(at, ec)))
            missing.push_back(at);
    }
    ec.clear();
    std::filesystem::create_directories(dir, ec);
    // What was made is taken away again even when the last level failed.
    for (auto d = missing.rbegin(); d != missing.rend(); ++d) {
        std::error_code exists_ec;
        if (std::filesystem::is_directory(*d, exists_ec))
            made_.push_back(*d);
    }
    if (ec) {
        *why = ec.message();
        return false;
    }
    return true;
}

}  // namespace toeizan
