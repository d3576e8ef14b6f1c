#include "replay/output_paths.h"

#include "platform/path_text.h"

#include <cwctype>
#include <system_error>

namespace toeizan {

namespace {

#ifdef _WIN32
constexpr bool names_ignore_case = true;
#else
constexpr bool names_ignore_case = false;
#endif

// A path as the file system tells names apart.
std::filesystem::path::string_type key(const std::filesystem::path& path)
{
    auto text = path.native();
    if (names_ignore_case) {
        for (auto& c : text)
            c = static_cast<std::filesystem::path::value_type>(std::towlower(static_cast<wint_t>(c)));
    }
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
    const std::string text = utf8_path(name);
    const std::size_t digits = text.size() - 4;
    if ((text.size() != 8 && text.size() != 10) || key(path_from_utf8(text.substr(digits))) != key(".png"))
        return false;
    for (std::size_t i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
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
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    std::filesystem::path start = std::filesystem::absolute(dir, ec).lexically_normal();
    if (!start.has_filename())
        start = start.parent_path();
    for (std::filesystem::path at = start;
         !ec && !at.empty() && !std::filesystem::exists(std::filesystem::symlink_status(at, ec));
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    ec.clear();
    std::filesystem::create_directories(dir, ec);
    // What was made is taken away again even when the last level failed.
    for (const auto& d : missing) {
        std::error_code exists_ec;
        if (std::filesystem::is_directory(d, exists_ec))
            made_.push_back(d);
    }
    if (ec) {
        *why = ec.message();
        return false;
    }
    return true;
}

}  // namespace toeizan
