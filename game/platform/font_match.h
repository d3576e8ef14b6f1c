#pragma once

#include "vertical_text.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace toeizan {

// Resolves the Mincho face with Japanese glyphs through fontconfig: the
// user's configuration, or the one in fontconfig_file when it is given. The
// face must have every glyph of the required texts. Returns nullptr and says
// why in *error when there is none.
std::unique_ptr<VerticalFont> match_vertical_font(std::span<const std::string_view> required_texts, std::string* error,
                                                  const std::filesystem::path& fontconfig_file = {});

// A face file and the index of the face inside it.
struct FaceFile {
    std::filesystem::path file;
    int index = 0;
};

// The face the user's configuration gives for Japanese sans-serif text (the
// message box's), or nothing when it gives none.
std::optional<FaceFile> japanese_sans_face();

}  // namespace toeizan
