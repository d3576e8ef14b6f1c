#include "vertical_text.h"

#include "column_cache.h"
#include "file_open.h"
#include "glyph_raster.h"
#include "path_text.h"
#include "utf8.h"

#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace toeizan {

namespace {

// FreeType's largest pixel size.
constexpr int max_size = 0xFFFF;

// The single-byte characters of the game's original encoding (ASCII and
// half-width katakana) lie on their side in a column; everything else stands.
bool is_sideways(char32_t c)
{
    return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);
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

// Opens a face and checks that it has every glyph of the required texts. Returns a reason on
// failure.
std::optional<std::string> load_face(FT_Library library, const std::filesystem::path& file, int index,
                                     std::span<const std::string_view> required_texts, Face& face)
{
    face.blob = read_face_blob(file);
    if (!face.blob)
        return utf8_path(file) + " cannot be read";
    unsigned length = 0;
    const char* data = hb_blob_get_data(face.blob, &length);
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data), static_cast<FT_Long>(length), index,
                           &face.ft) != 0) {
        face.ft = nullptr;
        return utf8_path(file) + " cannot be opened as a font";
    }
    if (!FT_IS_SCALABLE(face.ft))
        return utf8_path(file) + " has no outlines";
    for (auto text : required_texts) {
        for (char32_t c : decode_utf8(text)) {
            if (FT_Get_Char_Index(face.ft, c) == 0)
                return utf8_path(file) + " has no glyph for U+" + [c] {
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

// The sized font of one call: made on entry, thrown away on return.
class SizedFont {
public:
    SizedFont(Face& face, int size) : previous_(face.ft->size)
    {
        if (FT_New_Size(face.ft, &size_) == 0) {
            FT_Activate_Size(size_);
            ok_ = FT_Set_Pixel_Sizes(face.ft, 0, static_cast<FT_UInt>(size)) == 0;
        }
        hb_ = hb_font_create(face.hb);
        hb_font_set_scale(hb_, size * 64, size * 64);
        hb_font_set_ppem(hb_, static_cast<unsigned>(size), static_cast<unsigned>(size));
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

// A column as the face draws it: a font made at the size for this call
// alone, the text shaped, every glyph on a display of width x height loaded
// and rasterised. Nothing when the face cannot take the size.
std::optional<ColumnInk> lay_column(FT_Library library, Face& face, const GlyphStyle& style, int width, int height,
                                    int x, int y, std::string_view text_utf8, int size, std::uint8_t decoration)
{
    SizedFont font(face, size);
    if (!font.ok())
        return std::nullopt;
    ColumnInk ink;

    const std::vector<char32_t> text = decode_utf8(text_utf8);
    const auto* codepoints = reinterpret_cast<const hb_codepoint_t*>(text.data());
    static_assert(sizeof(hb_codepoint_t) == sizeof(char32_t));

    // The column in 26.6 display pixels: its right edge, centre line, and the
    // baseline of sideways glyphs, which puts their em box across the column.
    const Fixed26 em = Fixed26::pixels(size);
    const Fixed26 right = Fixed26::pixels(x);
    const Fixed26 centre = right - em / 2;
    hb_position_t embox_bottom = 0;
    hb_ot_layout_get_baseline_with_fallback(font.hb(), HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_BOTTOM_OR_LEFT,
                                            HB_DIRECTION_LTR, HB_TAG('h', 'a', 'n', 'i'), HB_TAG('J', 'A', 'N', ' '),
                                            &embox_bottom);
    const Fixed26 line_x = right - em - Fixed26::from_raw(embox_bottom);
    Fixed26 pen_y = Fixed26::pixels(y);

    // A glyph that reaches beyond its cell by more than an em is not looked
    // at: this keeps far-off columns cheap.
    const FT_Pos margin = 2 * FT_Pos{size} + pixels_floor(style.embolden_x + style.embolden_y);
    auto off_display = [&](Fixed26 at_x, Fixed26 at_y) {
        const FT_Pos px = pixels_floor(at_x);
        const FT_Pos py = pixels_floor(at_y);
        return px + margin < 0 || px - margin > width || py + margin < 0 || py - margin > height;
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
            // The font's scale is the size in 26.6, so HarfBuzz's positions are 26.6 too.
            Fixed26 ox;
            Fixed26 oy;
            if (sideways) {
                ox = line_x + Fixed26::from_raw(pos[i].y_offset);
                oy = pen_y + Fixed26::from_raw(pos[i].x_offset);
                pen_y += Fixed26::from_raw(pos[i].x_advance);
            } else {
                ox = centre + Fixed26::from_raw(pos[i].x_offset);
                oy = pen_y - Fixed26::from_raw(pos[i].y_offset);
                pen_y -= Fixed26::from_raw(pos[i].y_advance);
            }
            if (off_display(ox, oy))
                continue;
            if (FT_Load_Glyph(face.ft, info[i].codepoint, style.load_flags) != 0)
                continue;
            const std::size_t at = ink.alpha.size();
            GlyphCoverage box;
            if (rasterise_glyph(library, face.ft, style, sideways, pixels_round(ox), pixels_round(oy), line_x,
                                FT_Pos{x} - size, FT_Pos{x}, width, height, box, ink.alpha))
                ink.glyphs.push_back({box, at});
        }
        start = end;
    }
    hb_buffer_destroy(buffer);

    // Underline and strike-out run along the column, at their places across
    // the line: below the baseline is left of it here.
    auto line = [&](Fixed26 across, Fixed26 thickness) {
        thickness = std::clamp(thickness, Fixed26::pixels(1), em);
        // Kept inside the column, where the face puts it further out.
        const Fixed26 from = std::clamp(line_x + across - thickness / 2, right - em, right - thickness);
        const FT_Pos x_from = pixels_round(from);
        const FT_Pos x_to = std::max(x_from + 1, pixels_round(from + thickness));
        const FT_Pos y_from = y;
        const FT_Pos y_to = pixels_round(pen_y);
        const auto clip = [](FT_Pos v, int limit) { return static_cast<int>(std::clamp<FT_Pos>(v, 0, limit)); };
        ink.lines.push_back({clip(x_from, width), clip(y_from, height), clip(x_to, width), clip(y_to, height)});
    };
    if (decoration & decoration_underline)
        line(scaled(face.ft, face.ft->underline_position, size), scaled(face.ft, face.ft->underline_thickness, size));
    if (decoration & decoration_strike_out) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.ft, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0)
            // The position is the top of the stroke.
            line(scaled(face.ft, os2->yStrikeoutPosition, size) - scaled(face.ft, os2->yStrikeoutSize, size) / 2,
                 scaled(face.ft, os2->yStrikeoutSize, size));
        else
            line(em / 4, scaled(face.ft, face.ft->underline_thickness, size));
    }
    return ink;
}

}  // namespace

struct VerticalFont::Impl {
    FT_Library library = nullptr;
    std::filesystem::path file;
    std::unique_ptr<Face> regular;
    std::unique_ptr<Face> bold;
    ColumnCache columns{default_column_cache_limit};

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
};

VerticalFont::VerticalFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

VerticalFont::~VerticalFont() = default;

const std::filesystem::path& VerticalFont::face_file() const
{
    return impl_->file;
}

std::string VerticalFont::family_name() const
{
    const char* family = impl_->regular->ft->family_name;
    return family ? family : "";
}

bool VerticalFont::is_bold() const
{
    return impl_->regular->is_bold;
}

std::unique_ptr<VerticalFont> VerticalFont::open_face(const std::filesystem::path& file, int index,
                                                      std::span<const std::string_view> required_texts,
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
    if (auto why = load_face(impl->library, file, index, required_texts, *impl->regular)) {
        if (error)
            *error = std::string(missing_face_message) + " (" + *why + ")";
        return nullptr;
    }
    impl->file = file;
    return std::unique_ptr<VerticalFont>(new VerticalFont(std::move(impl)));
}

bool VerticalFont::use_bold_face(const std::filesystem::path& file, int index,
                                 std::span<const std::string_view> required_texts)
{
    auto bold = std::make_unique<Face>();
    if (load_face(impl_->library, file, index, required_texts, *bold) || !bold->is_bold)
        return false;
    impl_->bold = std::move(bold);
    // Its columns were drawn with the face it replaces.
    impl_->columns.clear();
    return true;
}

void VerticalFont::draw_column(Surface& dst, int x, int y, std::string_view text_utf8, Colorref colour, int size,
                               int weight, std::uint8_t decoration)
{
    if (size < 1 || size > max_size || text_utf8.empty())
        return;
    const bool bold = weight >= bold_weight;
    Face& face = bold && impl_->bold ? *impl_->bold : *impl_->regular;
    const GlyphStyle style = glyph_style(face.gasp, size, bold && !face.is_bold, (decoration & decoration_italic) != 0);

    ColumnKey key{&face == impl_->bold.get(), size, style, decoration, x, y, dst.width(), dst.height(),
                  std::string(text_utf8)};
    if (const ColumnInk* ink = impl_->columns.find(key)) {
        ink->draw(dst, colour);
        return;
    }
    std::optional<ColumnInk> ink =
        lay_column(impl_->library, face, style, dst.width(), dst.height(), x, y, text_utf8, size, decoration);
    if (!ink)
        return;
    ink->draw(dst, colour);
    impl_->columns.add(std::move(key), std::move(*ink));
}

void VerticalFont::set_column_cache_limit(std::size_t bytes)
{
    impl_->columns.set_limit(bytes);
}

VerticalFont::ColumnCacheStats VerticalFont::column_cache_stats() const
{
    const ColumnCache::Stats s = impl_->columns.stats();
    return {s.bytes, s.columns, s.hits, s.misses};
}

}  // namespace toeizan
