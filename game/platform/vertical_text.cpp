#include "vertical_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace toeizan {

namespace {

// Every text the game writes, the numerals of its counts included: a face
// missing any of these cannot show the game.
constexpr std::string_view game_texts[] = {
    "=灯影斬=",
    "<}出陣 ─ 空白鍵{>",
    "<}退陣 ─ 逃亡鍵{>",
    "本日の最高記録 ─ 第",
    "夜",
    "第",
    "- ",
    "回目（一晩",
    "回） -",
    "「心の準備は良いか。",
    "ならば、空白鍵を押すのじゃ。」",
    "成功",
    "失敗",
    "「中々、良い筋をしておる。」",
    "「日々、精進じゃ。」",
    "空白鍵を押すがよい。",
    "実際に刀を振り回してはいけません。",
    "「では、また会う日まで。」",
    "零一二三四五六七八九十百千",
};

// The face the game was made for, asked for with the Japanese language: by its
// name alone fontconfig settles for a Latin serif face.
constexpr char face_pattern[] = "ＭＳ 明朝:lang=ja";

constexpr char missing_face_message[] =
    "日本語の明朝体フォントが見つかりません。fonts-ipafont-mincho を入れてください。"
    " / No Mincho font with Japanese glyphs was found; install fonts-ipafont-mincho.";

constexpr char32_t replacement_character = 0xFFFD;

// FreeType's largest pixel size.
constexpr int max_size = 0xFFFF;

// Invalid bytes become U+FFFD each, so that a broken text shows as such.
std::vector<char32_t> decode_utf8(std::string_view s)
{
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = (b & 0xC0) == 0x80;
            cp = cp << 6 | (b & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.push_back(cp);
            i += static_cast<std::size_t>(len);
        } else {
            out.push_back(replacement_character);
            ++i;
        }
    }
    return out;
}

// The single-byte characters of the game's original encoding (ASCII and
// half-width katakana) lie on their side in a column; everything else stands.
bool is_sideways(char32_t c)
{
    return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);
}

// One entry of the face's size rules (the TrueType gasp table).
struct GaspRange {
    unsigned max_ppem;
    unsigned behavior;
};

constexpr unsigned gasp_gridfit = 0x1;
constexpr unsigned gasp_dogray = 0x2;
constexpr unsigned gasp_symmetric_gridfit = 0x4;
constexpr unsigned gasp_symmetric_smoothing = 0x8;

std::vector<GaspRange> read_gasp(FT_Face face)
{
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_gasp, 0, nullptr, &length) != 0 || length < 4)
        return {};
    std::vector<unsigned char> t(length);
    if (FT_Load_Sfnt_Table(face, TTAG_gasp, 0, t.data(), &length) != 0)
        return {};
    auto u16 = [&](std::size_t at) { return unsigned{t[at]} << 8 | unsigned{t[at + 1]}; };
    const std::size_t count = u16(2);
    std::vector<GaspRange> ranges;
    for (std::size_t i = 0; i < count && 4 + 4 * i + 4 <= t.size(); ++i)
        ranges.push_back({u16(4 + 4 * i), u16(6 + 4 * i)});
    return ranges;
}

struct Rendering {
    bool gray;
    bool hinted;
};

Rendering rendering_for(const std::vector<GaspRange>& gasp, int ppem)
{
    // Without size rules: smooth and hinted at every size.
    unsigned behavior = gasp_gridfit | gasp_dogray;
    for (const auto& r : gasp) {
        if (static_cast<unsigned>(ppem) <= r.max_ppem) {
            behavior = r.behavior;
            break;
        }
    }
    return {(behavior & (gasp_dogray | gasp_symmetric_smoothing)) != 0,
            (behavior & (gasp_gridfit | gasp_symmetric_gridfit)) != 0};
}

// Weights from semi-bold up are drawn bold, as GDI's font mapper does for a
// regular face.
constexpr int bold_weight = 600;

// One face file, read once and shared by FreeType and HarfBuzz.
struct Face {
    hb_blob_t* blob = nullptr;
    FT_Face ft = nullptr;
    hb_face_t* hb = nullptr;
    std::vector<GaspRange> gasp;
    bool is_bold = false;

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face()
    {
        if (hb)
            hb_face_destroy(hb);
        if (ft)
            FT_Done_Face(ft);
        if (blob)
            hb_blob_destroy(blob);
    }
};

// Opens a face and checks that it can show the game. Returns a reason on
// failure.
std::optional<std::string> load_face(FT_Library library, const std::filesystem::path& file, int index,
                                     Face& face)
{
    face.blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!face.blob)
        return file.string() + " cannot be read";
    unsigned length = 0;
    const char* data = hb_blob_get_data(face.blob, &length);
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data), static_cast<FT_Long>(length), index,
                           &face.ft) != 0) {
        face.ft = nullptr;
        return file.string() + " cannot be opened as a font";
    }
    if (!FT_IS_SCALABLE(face.ft))
        return file.string() + " has no outlines";
    for (auto text : game_texts) {
        for (char32_t c : decode_utf8(text)) {
            if (FT_Get_Char_Index(face.ft, c) == 0)
                return file.string() + " has no glyph for U+" + [c] {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
                    return std::string(buf);
                }();
        }
    }
    face.hb = hb_face_create(face.blob, static_cast<unsigned>(index));
    face.gasp = read_gasp(face.ft);
    face.is_bold = (face.ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    return std::nullopt;
}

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
        std::string_view(reinterpret_cast<const char*>(matched_family)) == family &&
        weight >= FC_WEIGHT_DEMIBOLD) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out = MatchedFace{reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
    return out;
}

// A length in 26.6 pixels from font units at Sz pixels per em.
FT_Pos scaled(FT_Face face, long units, int Sz)
{
    return static_cast<FT_Pos>(std::llround(static_cast<double>(units) * Sz * 64 / face->units_per_EM));
}

FT_Pos pixels_floor(FT_Pos v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }
FT_Pos pixels_ceil(FT_Pos v) { return -pixels_floor(-v); }
FT_Pos pixels_round(FT_Pos v) { return pixels_floor(v + 32); }

Colorref blend(Colorref under, Colorref over, unsigned alpha)
{
    Colorref out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned d = under >> shift & 0xFF;
        const unsigned c = over >> shift & 0xFF;
        out |= Colorref{(d * (255 - alpha) + c * alpha + 127) / 255} << shift;
    }
    return out;
}

// The sized font of one call: made on entry, thrown away on return.
class SizedFont {
public:
    SizedFont(Face& face, int Sz) : previous_(face.ft->size)
    {
        if (FT_New_Size(face.ft, &size_) == 0) {
            FT_Activate_Size(size_);
            ok_ = FT_Set_Pixel_Sizes(face.ft, 0, static_cast<FT_UInt>(Sz)) == 0;
        }
        hb_ = hb_font_create(face.hb);
        hb_font_set_scale(hb_, Sz * 64, Sz * 64);
        hb_font_set_ppem(hb_, static_cast<unsigned>(Sz), static_cast<unsigned>(Sz));
    }
    SizedFont(const SizedFont&) = delete;
    SizedFont& operator=(const SizedFont&) = delete;
    ~SizedFont()
    {
        hb_font_destroy(hb_);
        if (size_) {
            FT_Activate_Size(previous_);
            FT_Done_Size(size_);
        }
    }

    bool ok() const { return ok_; }
    hb_font_t* hb() const { return hb_; }

private:
    FT_Size previous_;
    FT_Size size_ = nullptr;
    hb_font_t* hb_ = nullptr;
    bool ok_ = false;
};

struct Style {
    bool gray;
    FT_Int32 load_flags;
    FT_Pos embolden_x;  // 26.6, 0 for none
    FT_Pos embolden_y;
    bool italic;
};

// Italic slant: a shear of 0.2 along the line, as synthetic obliques commonly
// use (16.16).
constexpr FT_Fixed italic_shear = 13107;

}  // namespace

struct VerticalFont::Impl {
    FT_Library library = nullptr;
    std::filesystem::path file;
    std::unique_ptr<Face> regular;
    std::unique_ptr<Face> bold;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl()
    {
        bold.reset();
        regular.reset();
        if (library)
            FT_Done_FreeType(library);
    }

    // Draws the loaded glyph of the slot at the origin (ox, oy) in display
    // pixels, within the column from x left to right. Sideways glyphs are
    // turned 90 degrees clockwise, their baseline running down the column.
    // line_x is the column's baseline (26.6), about which italic slants the
    // upright glyphs.
    void draw_glyph(Surface& dst, FT_Face face, const Style& style, bool sideways, FT_Pos ox, FT_Pos oy,
                    FT_Pos line_x, FT_Pos left, FT_Pos right, Colorref Cc);
};

void VerticalFont::Impl::draw_glyph(Surface& dst, FT_Face face, const Style& style, bool sideways,
                                    FT_Pos ox, FT_Pos oy, FT_Pos line_x, FT_Pos left, FT_Pos right,
                                    Colorref Cc)
{
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    FT_Outline& outline = slot->outline;

    if (style.embolden_x > 0 || style.embolden_y > 0) {
        // Grows to the right and upward; shifting back by whole pixels keeps
        // the hinted strokes on the grid and the glyph centred in its cell.
        FT_BBox before;
        FT_Outline_Get_CBox(&outline, &before);
        FT_Outline_EmboldenXY(&outline, style.embolden_x, style.embolden_y);
        FT_BBox after;
        FT_Outline_Get_CBox(&outline, &after);
        const FT_Pos dx = (after.xMin + after.xMax - before.xMin - before.xMax) / 2;
        const FT_Pos dy = (after.yMin + after.yMax - before.yMin - before.yMax) / 2;
        FT_Outline_Translate(&outline, -pixels_round(dx) * 64, -pixels_round(dy) * 64);
    }

    if (sideways) {
        if (style.italic) {
            FT_Matrix shear{0x10000, italic_shear, 0, 0x10000};
            FT_Outline_Transform(&outline, &shear);
        }
        // Turned clockwise: the glyph's x runs down, its ascent points right.
        FT_Matrix turn{0, 0x10000, -0x10000, 0};
        FT_Outline_Transform(&outline, &turn);
    } else if (style.italic) {
        // Slanted along the column: the further right, the lower.
        FT_Matrix shear{0x10000, 0, -italic_shear, 0x10000};
        FT_Outline_Transform(&outline, &shear);
        FT_Outline_Translate(&outline, 0, FT_MulFix(line_x - ox * 64, italic_shear));
    }

    // Into display coordinates with y flipped upward, for the rasteriser.
    FT_Outline_Translate(&outline, ox * 64, -oy * 64);
    FT_BBox box;
    FT_Outline_Get_BBox(&outline, &box);

    // A glyph that reaches out of the column (an emboldened one at the edge
    // of its cell) is moved back in by whole pixels, so that columns one size
    // apart never touch.
    FT_Pos shift = 0;
    if (pixels_ceil(box.xMax) > right)
        shift = right - pixels_ceil(box.xMax);
    if (pixels_floor(box.xMin) + shift < left)
        shift = std::min<FT_Pos>(left - pixels_floor(box.xMin), 0);
    if (shift != 0) {
        FT_Outline_Translate(&outline, shift * 64, 0);
        box.xMin += shift * 64;
        box.xMax += shift * 64;
    }
    // The one-bit rasteriser's dropout control may still set a pixel just
    // beyond the outline: the column's edges clip as the display's do.
    const FT_Pos x0 = std::max<FT_Pos>({pixels_floor(box.xMin), left, 0});
    const FT_Pos x1 = std::min<FT_Pos>({pixels_ceil(box.xMax), right, dst.width()});
    const FT_Pos y0 = std::max<FT_Pos>(pixels_floor(-box.yMax), 0);
    const FT_Pos y1 = std::min<FT_Pos>(pixels_ceil(-box.yMin), dst.height());
    if (x0 >= x1 || y0 >= y1)
        return;

    // Only the part on the display is rasterised.
    FT_Outline_Translate(&outline, -x0 * 64, y1 * 64);
    const auto w = static_cast<unsigned>(x1 - x0);
    const auto h = static_cast<unsigned>(y1 - y0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.width = w;
    bitmap.rows = h;
    bitmap.pitch = static_cast<int>(style.gray ? w : (w + 7) / 8);
    bitmap.pixel_mode = style.gray ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
    bitmap.num_grays = style.gray ? 256 : 2;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bitmap.pitch) * h);
    bitmap.buffer = buffer.data();
    if (FT_Outline_Get_Bitmap(library, &outline, &bitmap) != 0)
        return;

    for (unsigned r = 0; r < h; ++r) {
        const unsigned char* row = buffer.data() + static_cast<std::size_t>(bitmap.pitch) * r;
        const int y = static_cast<int>(y0) + static_cast<int>(r);
        for (unsigned c = 0; c < w; ++c) {
            const unsigned alpha = style.gray ? row[c] : ((row[c / 8] >> (7 - c % 8)) & 1) * 255u;
            if (alpha == 0)
                continue;
            const int x = static_cast<int>(x0) + static_cast<int>(c);
            dst.set_pixel(x, y, blend(dst.pixel(x, y), Cc, alpha));
        }
    }
}

VerticalFont::VerticalFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VerticalFont::~VerticalFont() = default;

const std::filesystem::path& VerticalFont::face_file() const { return impl_->file; }

std::unique_ptr<VerticalFont> VerticalFont::open_face(const std::filesystem::path& file, int index,
                                                      std::string* error)
{
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) {
        impl->library = nullptr;
        if (error)
            *error = std::string(missing_face_message) + " (FreeType cannot start)";
        return nullptr;
    }
    impl->regular = std::make_unique<Face>();
    if (auto why = load_face(impl->library, file, index, *impl->regular)) {
        if (error)
            *error = std::string(missing_face_message) + " (" + *why + ")";
        return nullptr;
    }
    impl->file = file;
    return std::unique_ptr<VerticalFont>(new VerticalFont(std::move(impl)));
}

std::unique_ptr<VerticalFont> VerticalFont::open(std::string* error,
                                                 const std::filesystem::path& fontconfig_file)
{
    FcConfig* config = nullptr;  // the user's own
    if (!fontconfig_file.empty()) {
        config = FcConfigCreate();
        if (!config || !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(fontconfig_file.c_str()),
                                             FcTrue) ||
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
    for (const auto& candidate : candidates(config, face_pattern)) {
        font = open_face(candidate.file, candidate.index, nullptr);
        if (font)
            break;
        if (first)
            why = "best match " + candidate.file.string() + " lacks the game's glyphs";
        first = false;
    }

    if (font && !font->impl_->regular->is_bold) {
        const char* family = font->impl_->regular->ft->family_name;
        if (family) {
            if (auto b = bold_match(config, family)) {
                auto bold = std::make_unique<Face>();
                if (!load_face(font->impl_->library, b->file, b->index, *bold) && bold->is_bold)
                    font->impl_->bold = std::move(bold);
            }
        }
    }

    if (config)
        FcConfigDestroy(config);
    if (!font && error)
        *error = std::string(missing_face_message) + " (" + why + ")";
    return font;
}

void VerticalFont::draw_column(Surface& dst, int Ix, int Iy, std::string_view text_utf8, Colorref Cc,
                               int Sz, int Wi, std::uint8_t Dc)
{
    if (Sz < 1 || Sz > max_size || text_utf8.empty())
        return;
    const bool bold = Wi >= bold_weight;
    Face& face = bold && impl_->bold ? *impl_->bold : *impl_->regular;
    SizedFont font(face, Sz);
    if (!font.ok())
        return;

    const Rendering rendering = rendering_for(face.gasp, Sz);
    Style style{};
    style.gray = rendering.gray;
    style.load_flags = FT_LOAD_NO_BITMAP;
    if (!rendering.hinted)
        style.load_flags |= FT_LOAD_NO_HINTING;
    else
        style.load_flags |= rendering.gray ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    if (bold && !face.is_bold) {
        // A twenty-fourth of the em, at least a pixel. In one bit the
        // vertical strokes alone grow, by whole pixels: thickened both ways,
        // the dense kanji of a 12-pixel column fill in.
        const FT_Pos strength = std::max<FT_Pos>(FT_Pos{Sz} * 64 / 24, 64);
        if (rendering.gray) {
            style.embolden_x = strength;
            style.embolden_y = strength;
        } else {
            style.embolden_x = pixels_round(strength) * 64;
        }
    }
    style.italic = (Dc & decoration_italic) != 0;

    const std::vector<char32_t> text = decode_utf8(text_utf8);
    const auto* codepoints = reinterpret_cast<const hb_codepoint_t*>(text.data());
    static_assert(sizeof(hb_codepoint_t) == sizeof(char32_t));

    // The column in 26.6 display pixels: its right edge, centre line, and the
    // baseline of sideways glyphs, which puts their em box across the column.
    const FT_Pos right = FT_Pos{Ix} * 64;
    const FT_Pos centre = right - FT_Pos{Sz} * 32;
    hb_position_t embox_bottom = 0;
    hb_ot_layout_get_baseline_with_fallback(font.hb(), HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_BOTTOM_OR_LEFT,
                                            HB_DIRECTION_LTR, HB_TAG('h', 'a', 'n', 'i'), HB_TAG('J', 'A', 'N', ' '),
                                            &embox_bottom);
    const FT_Pos line_x = right - FT_Pos{Sz} * 64 - embox_bottom;
    FT_Pos pen_y = FT_Pos{Iy} * 64;

    // A glyph that reaches beyond its cell by more than an em is not looked
    // at: this keeps far-off columns cheap.
    const FT_Pos margin = 2 * FT_Pos{Sz} + (style.embolden_x + style.embolden_y) / 64;
    auto off_display = [&](FT_Pos x, FT_Pos y) {
        const FT_Pos px = pixels_floor(x);
        const FT_Pos py = pixels_floor(y);
        return px + margin < 0 || px - margin > dst.width() || py + margin < 0 || py - margin > dst.height();
    };

    hb_buffer_t* buffer = hb_buffer_create();
    std::size_t start = 0;
    while (start < text.size()) {
        const bool sideways = is_sideways(text[start]);
        std::size_t end = start;
        while (end < text.size() && is_sideways(text[end]) == sideways)
            ++end;

        hb_buffer_clear_contents(buffer);
        hb_buffer_add_codepoints(buffer, codepoints, static_cast<int>(text.size()), static_cast<unsigned>(start),
                                 static_cast<int>(end - start));
        hb_buffer_set_language(buffer, hb_language_from_string("ja", 2));
        hb_buffer_guess_segment_properties(buffer);
        const hb_script_t script = hb_buffer_get_script(buffer);
        if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN)
            hb_buffer_set_script(buffer, sideways ? HB_SCRIPT_LATIN : HB_SCRIPT_HAN);
        // Upright runs top to bottom, for the face's vertical forms; sideways
        // ones left to right, since top to bottom would stand them up a full
        // em each.
        hb_buffer_set_direction(buffer, sideways ? HB_DIRECTION_LTR : HB_DIRECTION_TTB);
        hb_shape(font.hb(), buffer, nullptr, 0);

        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i) {
            FT_Pos ox = 0;
            FT_Pos oy = 0;
            if (sideways) {
                ox = line_x + pos[i].y_offset;
                oy = pen_y + pos[i].x_offset;
                pen_y += pos[i].x_advance;
            } else {
                ox = centre + pos[i].x_offset;
                oy = pen_y - pos[i].y_offset;
                pen_y -= pos[i].y_advance;
            }
            if (off_display(ox, oy))
                continue;
            if (FT_Load_Glyph(face.ft, info[i].codepoint, style.load_flags) != 0)
                continue;
            impl_->draw_glyph(dst, face.ft, style, sideways, pixels_round(ox), pixels_round(oy), line_x,
                              FT_Pos{Ix} - Sz, FT_Pos{Ix}, Cc);
        }
        start = end;
    }
    hb_buffer_destroy(buffer);

    // Underline and strike-out run along the column, at their places across
    // the line: below the baseline is left of it here.
    auto line = [&](FT_Pos across, FT_Pos thickness) {
        thickness = std::clamp<FT_Pos>(thickness, 64, FT_Pos{Sz} * 64);
        // Kept inside the column, where the face puts it further out.
        const FT_Pos from = std::clamp(line_x + across - thickness / 2, right - FT_Pos{Sz} * 64, right - thickness);
        const FT_Pos x_from = pixels_round(from);
        const FT_Pos x_to = std::max(x_from + 1, pixels_round(from + thickness));
        const FT_Pos y_from = pixels_round(FT_Pos{Iy} * 64);
        const FT_Pos y_to = pixels_round(pen_y);
        for (FT_Pos y = std::max<FT_Pos>(y_from, 0); y < std::min<FT_Pos>(y_to, dst.height()); ++y)
            for (FT_Pos x = std::max<FT_Pos>(x_from, 0); x < std::min<FT_Pos>(x_to, dst.width()); ++x)
                dst.set_pixel(static_cast<int>(x), static_cast<int>(y), Cc);
    };
    if (Dc & decoration_underline)
        line(scaled(face.ft, face.ft->underline_position, Sz), scaled(face.ft, face.ft->underline_thickness, Sz));
    if (Dc & decoration_strike_out) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.ft, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0)
            // The position is the top of the stroke.
            line(scaled(face.ft, os2->yStrikeoutPosition, Sz) - scaled(face.ft, os2->yStrikeoutSize, Sz) / 2,
                 scaled(face.ft, os2->yStrikeoutSize, Sz));
        else
            line(FT_Pos{Sz} * 16, scaled(face.ft, face.ft->underline_thickness, Sz));
    }
}

}  // namespace toeizan
