#include "font_match.h"

#include <fontconfig/fontconfig.h>

#include <clocale>
#include <cstdlib>

#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace toeizan {

namespace {

// The face the game was made for, asked for with the Japanese language: by its
// name alone fontconfig settles for a Latin serif face.
constexpr char face_pattern[] = "ＭＳ 明朝:lang=ja";

struct MatchedFace {
    std::filesystem::path file;
    int index = 0;
};

// Fontconfig's candidates for the pattern, best first.
std::vector<MatchedFace> candidates(FcConfig* config, const char* pattern_text)
{
    std::vector<MatchedFace> out;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
    if (!pattern)
        return out;
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(config, pattern, FcTrue, nullptr, &result);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            out.push_back({reinterpret_cast<const char*>(file), index});
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
    return out;
}

// The bold face of the family, when fontconfig has a real one.
std::optional<MatchedFace> bold_match(FcConfig* config, const char* family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    std::optional<MatchedFace> out;
    FcChar8* file = nullptr;
    FcChar8* matched_family = nullptr;
    int weight = 0;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &matched_family) == FcResultMatch &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        std::string_view(reinterpret_cast<const char*>(matched_family)) == family && weight >= FC_WEIGHT_DEMIBOLD) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out = MatchedFace{reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
    return out;
}

// Loads the user's configuration as FcInit does and makes it the process's
// own, but without FcInit's extra parse of every file in the templates
// folder (conf.avail), which only gathers descriptions for fc-conflist and is
// about a third of its cost. Anything unusual is left to FcInit: no
// configuration file (its fallback), no cache folder (its default one), and
// FC_DEBUG, which only FcInit reads.
void load_user_config()
{
    if (const char* debug = std::getenv("FC_DEBUG"); debug && *debug)
        return;
    FcConfig* config = FcConfigCreate();
    if (!config)
        return;
    // Asked of this configuration: with none, fontconfig would load its own.
    FcChar8* file = FcConfigGetFilename(config, nullptr);
    bool usable = file != nullptr;
    if (file)
        FcStrFree(file);
    usable = usable && FcConfigParseAndLoad(config, nullptr, FcTrue);
    if (usable) {
        FcStrList* caches = FcConfigGetCacheDirs(config);
        usable = caches && FcStrListNext(caches);
        if (caches)
            FcStrListDone(caches);
    }
    // The current configuration keeps a reference of its own.
    if (usable && FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    FcConfigDestroy(config);
}

std::once_flag user_config_loaded;

void prepare_font_lookup()
{
    std::call_once(user_config_loaded, load_user_config);
}

// The game's face sorted ahead on the lookup thread, for the first lookup
// with the user's set-up alone.
std::mutex sorted_ahead_mutex;
std::optional<std::vector<MatchedFace>> sorted_ahead;

std::vector<MatchedFace> user_candidates()
{
    {
        const std::lock_guard lock(sorted_ahead_mutex);
        if (sorted_ahead) {
            auto out = std::move(*sorted_ahead);
            sorted_ahead.reset();
            return out;
        }
    }
    return candidates(nullptr, face_pattern);
}

}  // namespace

// Numbers in the configuration files are read by strtod, in the calling
// thread's locale. Elsewhere the program's locale can change meanwhile (SDL
// switches it while it opens the X input method), so the thread reads them in
// a copy of the locale as it is when the thread is started, its own.
FontLookupAside::FontLookupAside()
{
    const locale_t own = duplocale(LC_GLOBAL_LOCALE);
    if (own == locale_t{})
        return;
    try {
        thread_ = std::thread([own] {
            uselocale(own);
            // Sorted ahead only by the thread that loaded the set-up, before
            // any lookup.
            bool loaded_here = false;
            std::call_once(user_config_loaded, [&loaded_here] {
                load_user_config();
                loaded_here = true;
            });
            if (loaded_here) {
                auto sorted = candidates(nullptr, face_pattern);
                const std::lock_guard lock(sorted_ahead_mutex);
                sorted_ahead = std::move(sorted);
            }
            uselocale(LC_GLOBAL_LOCALE);
            freelocale(own);
        });
    } catch (const std::system_error&) {
        freelocale(own);
    }
}

FontLookupAside::~FontLookupAside()
{
    if (thread_.joinable())
        thread_.join();
}

std::unique_ptr<VerticalFont> match_vertical_font(std::span<const std::string_view> required_texts, std::string* error,
                                                  const std::filesystem::path& fontconfig_file)
{
    FcConfig* config = nullptr;  // the user's own
    if (fontconfig_file.empty()) {
        prepare_font_lookup();
    } else {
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
    std::string why = "fontconfig offers no face";
    bool first = true;
    for (const auto& candidate : config ? candidates(config, face_pattern) : user_candidates()) {
        font = VerticalFont::open_face(candidate.file, candidate.index, required_texts, nullptr);
        if (font)
            break;
        if (first)
            why = "best match " + candidate.file.string() + " lacks the game's glyphs";
        first = false;
    }

    if (font && !font->is_bold()) {
        const std::string family = font->family_name();
        if (!family.empty()) {
            if (auto b = bold_match(config, family.c_str()))
                font->use_bold_face(b->file, b->index, required_texts);
        }
    }

    if (config)
        FcConfigDestroy(config);
    if (!font && error)
        *error = std::string(missing_face_message) + " (" + why + ")";
    return font;
}

}  // namespace toeizan
