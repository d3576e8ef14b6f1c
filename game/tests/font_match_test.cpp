// The face found through the user's own fontconfig set-up. The set-up is
// loaded once a process, so each case looks in a child forked before any
// lookup, with FONTCONFIG_FILE pointing at its own configuration.
#include "platform/font_match.h"
#include "temp_dir.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace toeizan {
namespace {

const std::filesystem::path mincho_dir = "/usr/share/fonts/opentype/ipafont-mincho";
const std::filesystem::path gothic_dir = "/usr/share/fonts/opentype/ipafont-gothic";

const std::filesystem::path dejavu_dir = "/usr/share/fonts/truetype/dejavu";

// In a child: 0 when the face found lies in dir, 1 otherwise. The game's
// Mincho face, or with sans the message box's face.
int face_in(const std::filesystem::path& dir, bool sans = false)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::string error = "none offered";
        std::filesystem::path file;
        if (sans) {
            if (const auto face = japanese_sans_face())
                file = face->file;
        } else if (const auto font = match_vertical_font(texts::all, &error)) {
            file = font->face_file();
        }
        int status = 1;
        if (file.empty())
            std::fprintf(stderr, "no face: %s\n", error.c_str());
        else if (std::filesystem::canonical(file).parent_path() != std::filesystem::canonical(dir))
            std::fprintf(stderr, "face %s, not in %s\n", file.c_str(), dir.c_str());
        else
            status = 0;
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(UserFontconfig, ItsFoldersAndRulesChooseTheFace)
{
    if (!std::filesystem::exists(mincho_dir) || !std::filesystem::exists(gothic_dir))
        GTEST_SKIP() << "needs the IPA Mincho and Gothic fonts";

    struct Case {
        const char* name;
        bool prefer_gothic;
        bool cache_dir;
        const std::filesystem::path& expected;
    };
    const Case cases[] = {
        {"both faces, no rules: the Mincho", false, true, mincho_dir},
        {"a rule preferring the Gothic for the game's face name", true, true, gothic_dir},
        // Without a cache folder fontconfig falls back to the user's one.
        {"the same rule and no cache folder", true, false, gothic_dir},
    };
    for (const auto& c : cases) {
        const testing::TempDir tmp("toeizan-fontconfig");
        const auto file = tmp / "fonts.conf";
        {
            std::ofstream out(file);
            out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                << "  <dir>" << mincho_dir.string() << "</dir>\n  <dir>" << gothic_dir.string() << "</dir>\n";
            if (c.cache_dir)
                out << "  <cachedir>" << (tmp / "cache").string() << "</cachedir>\n";
            if (c.prefer_gothic)
                out << "  <alias binding=\"strong\"><family>ＭＳ 明朝</family>"
                    << "<prefer><family>IPAGothic</family></prefer></alias>\n";
            out << "</fontconfig>\n";
        }
        setenv("FONTCONFIG_FILE", file.c_str(), 1);
        setenv("XDG_CACHE_HOME", (tmp / "xdg-cache").c_str(), 1);
        EXPECT_EQ(face_in(c.expected), 0) << c.name;
    }
    unsetenv("FONTCONFIG_FILE");
    unsetenv("XDG_CACHE_HOME");
}

// The message box's face: a Japanese one, not the Latin sans-serif face a
// set-up would give first for any text.
TEST(UserFontconfig, TheMessageBoxGetsAJapaneseSansFace)
{
    if (!std::filesystem::exists(gothic_dir) || !std::filesystem::exists(dejavu_dir))
        GTEST_SKIP() << "needs the IPA Gothic and DejaVu fonts";
    const testing::TempDir tmp("toeizan-fontconfig");
    const auto file = tmp / "fonts.conf";
    {
        std::ofstream out(file);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            << "  <dir>" << dejavu_dir.string() << "</dir>\n  <dir>" << gothic_dir.string() << "</dir>\n"
            << "  <cachedir>" << (tmp / "cache").string() << "</cachedir>\n"
            << "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
            << "</fontconfig>\n";
    }
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmp / "xdg-cache").c_str(), 1);
    EXPECT_EQ(face_in(gothic_dir, true), 0);
    unsetenv("FONTCONFIG_FILE");
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace toeizan
