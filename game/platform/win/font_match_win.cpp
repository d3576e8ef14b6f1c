#include "platform/font_match.h"

#include "platform/path_text.h"
#include "platform/program_dir.h"

#include <shlobj.h>
#include <windows.h>

#include <array>
#include <cstdlib>
#include <system_error>

// Windows has no fontconfig: the face shipped beside the program first, so
// that the game looks as it does everywhere, then the Mincho faces of the
// system's and the user's Fonts folders.
namespace toeizan {

namespace {

constexpr char shipped_face[] = "toeizan-mincho.ttf";

// File and index of each face, best first; MS Mincho is the first face of
// its collection.
struct KnownFace {
    const wchar_t* file;
    int index;
};
constexpr std::array known_faces{
    KnownFace{L"msmincho.ttc", 0},
    KnownFace{L"yumin.ttf", 0},
    KnownFace{L"ipam.ttf", 0},
    KnownFace{L"ipaexm.ttf", 0},
};

std::filesystem::path known_folder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::filesystem::path out;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK)
        out = path;
    CoTaskMemFree(path);
    return out;
}

}  // namespace

std::unique_ptr<VerticalFont> match_vertical_font(std::span<const std::string_view> required_texts, std::string* error,
                                                  const std::filesystem::path& /*fontconfig_file*/)
{
    if (const auto dir = running_program_dir()) {
        if (auto font = VerticalFont::open_face(*dir / shipped_face, 0, required_texts, nullptr))
            return font;
    }
    const std::filesystem::path user = known_folder(FOLDERID_LocalAppData);
    const std::array folders{known_folder(FOLDERID_Fonts),
                             user.empty() ? user : user / "Microsoft" / "Windows" / "Fonts"};
    for (const auto& folder : folders) {
        if (folder.empty())
            continue;
        for (const KnownFace& face : known_faces) {
            std::error_code ec;
            const auto file = folder / face.file;
            if (!std::filesystem::is_regular_file(file, ec))
                continue;
            if (auto font = VerticalFont::open_face(file, face.index, required_texts, nullptr))
                return font;
        }
    }
    if (error) {
        // The game, or the replay tool beside it.
        const auto exe = running_program_file();
        const std::string program = exe ? utf8_path(exe->filename()) : "toeizan.exe";
        *error = std::string("日本語の文字を持つフォントが見つかりません。") + shipped_face + " を " + program +
                 " と同じフォルダーに置いてください (zip を展開しなおすか、入れなおしてください)。"
                 " / No font with Japanese glyphs was found; keep " +
                 shipped_face + " in the folder of " + program + " (unpack the whole zip again, or reinstall).";
    }
    return nullptr;
}

}  // namespace toeizan
