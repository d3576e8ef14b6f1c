/*
 * Chooses font files through fontconfig. match_vertical_font walks the sorted candidates and keeps
 * the first that VerticalFont can open with the required texts, then looks for a bold face of the
 * same family. A fontconfig file given by the caller is loaded into a separate configuration,
 * which has to live until both searches are done; otherwise a null configuration stands for the
 * current one.
 */
#include "font_match.h"

#include <fontconfig/fontconfig.h>

#include <vector>

namespace toeizan {

namespace {

// The face the game was made for, asked for with the Japanese language: by its
// name alone fontconfig settles for a Latin serif face.
constexpr char face_pattern[] = "ＭＳ 明朝:lang=ja";

// Fontconfig's candidates for the pattern, best first.
std::vector<FaceFile> candidates(FcConfig* config, const char* pattern_text)
{
    std::vector<FaceFile> out;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
    if (!pattern)
        return out;
    // Sorting and matching expect a pattern that has been through both substitutions, the
    // configuration's rules first and the defaults second.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcTrue trims the list, leaving out fonts that add no characters to those before them.
    FcFontSet* set = FcFontSort(config, pattern, FcTrue, nullptr, &result);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            // The string belongs to the font set, so it is copied into the result before the set
            // is destroyed.
            out.push_back({reinterpret_cast<const char*>(file), index});
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
    return out;
}

// The bold face of the family, when fontconfig has a real one.
std::optional<FaceFile> bold_match(FcConfig* config, const char* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Returns the nearest font, not necessarily the one asked for, so the family and weight are
    // compared below. Demibold is accepted as bold.
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    std::optional<FaceFile> out;
    FcChar8* file = nullptr;
    FcChar8* matched_family = nullptr;
    int weight = 0;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &matched_family) == FcResultMatch &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        std::string_view(reinterpret_cast<const char*>(matched_family)) == family && weight >= FC_WEIGHT_DEMIBOLD) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out = FaceFile{reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
    return out;
}

}  // namespace

std::unique_ptr<VerticalFont> match_vertical_font(std::span<const std::string_view> required_texts, std::string* error,
                                                  const std::filesystem::path& fontconfig_file)
{
    FcConfig* config = nullptr;  // the user's own, which fontconfig loads itself
    if (!fontconfig_file.empty()) {
        config = FcConfigCreate();
        if (!config ||
            !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(fontconfig_file.c_str()), FcTrue) ||
            !FcConfigBuildFonts(config)) {
            if (config)
                FcConfigDestroy(config);
            if (error)
                *error = std::string(missing_face_message) + " (" + fontconfig_file.string() +
                         " is no usable fontconfig file)";
            return nullptr;
        }
    }

    // The best match that can show the game, so that a user's preferred face
    // without Japanese glyphs does not leave the game blank.
    std::unique_ptr<VerticalFont> font;
    // On failure the message names the first candidate, fontconfig's best match, not the last one
    // tried; this text stays only if the list was empty.
    std::string why = "fontconfig offers no face";
    bool first = true;
    for (const auto& candidate : candidates(config, face_pattern)) {
        font = VerticalFont::open_face(candidate.file, candidate.index, required_texts, nullptr);
        if (font)
            break;
        if (first)
            why = "best match " + candidate.file.string() + " lacks the game's glyphs";
        first = false;
    }

    // A face that is already bold needs no partner.
    if (font && !font->is_bold()) {
        const std::string family = font->family_name();
        if (!family.empty()) {
            if (auto b = bold_match(config, family.c_str()))
                font->use_bold_face(b->file, b->index, required_texts);
        }
    }

    // Only a configuration created above is released; the shared one is not ours to destroy.
    if (config)
        FcConfigDestroy(config);
    if (!font && error)
        *error = std::string(missing_face_message) + " (" + why + ")";
    return font;
}

// Takes the first candidate as it comes, without opening it or checking its glyphs.
std::optional<FaceFile> japanese_sans_face()
{
    const auto found = candidates(nullptr, "sans-serif:lang=ja");
    if (found.empty())
        return std::nullopt;
    return found.front();
}

}  // namespace toeizan
