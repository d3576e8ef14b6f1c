#pragma once

#include "vertical_text.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace toeizan {

// Resolves the Mincho face with Japanese glyphs through fontconfig: the
// user's configuration, or the one in fontconfig_file when it is given. The
// face must have every glyph of the required texts. Returns nullptr and says
// why in *error when there is none.
// Loads the user's fontconfig set-up on a thread of its own while it lives,
// instead of the first match_vertical_font without a fontconfig_file: a
// platform can have it done while its window system starts. Joins the thread
// when it ends. Without a thread the first lookup loads the set-up itself.
class FontLookupAside {
public:
    FontLookupAside();
    ~FontLookupAside();
    FontLookupAside(const FontLookupAside&) = delete;
    FontLookupAside& operator=(const FontLookupAside&) = delete;

private:
    std::thread thread_;
};

std::unique_ptr<VerticalFont> match_vertical_font(std::span<const std::string_view> required_texts, std::string* error,
                                                  const std::filesystem::path& fontconfig_file = {});

}  // namespace toeizan
