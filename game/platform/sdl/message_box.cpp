/*
 * Puts an error in front of the user through whichever means works first, and blocks until the box
 * is closed. show_error_box runs zenity as a child process, then tries a window drawn here, then
 * SDL's simple message box; a false result is what passes the message on to the next. The drawn
 * box wraps the text with glyph widths from Face, blends the glyphs into an ARGB pixel buffer,
 * uploads that once as a texture and runs its own event loop. english_half cuts a message down to
 * ASCII for the cases where Japanese cannot be drawn.
 */
#include "platform/sdl/message_box.h"

#include "platform/font_match.h"
#include "platform/utf8.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace toeizan {

namespace {

// While a box is up the game has nothing left to do but end: a signal that
// ends processes ends it at once, instead of becoming a close request that
// nobody pumps.
class DefaultEndingSignals {
public:
    DefaultEndingSignals()
    {
        // The old handlers are kept by index, so saved_ and signals_ must stay the same length and
        // order. An ignored signal would stay ignored across exec, so setting the default before
        // the fork also lets SIGTERM end the zenity child.
        for (std::size_t i = 0; i < std::size(signals_); ++i)
            saved_[i] = std::signal(signals_[i], SIG_DFL);
    }
    ~DefaultEndingSignals()
    {
        for (std::size_t i = 0; i < std::size(signals_); ++i)
            std::signal(signals_[i], saved_[i]);
    }
    DefaultEndingSignals(const DefaultEndingSignals&) = delete;
    DefaultEndingSignals& operator=(const DefaultEndingSignals&) = delete;

private:
    static constexpr int signals_[] = {SIGTERM, SIGINT, SIGHUP};
    void (*saved_[std::size(signals_)])(int) = {};
};

// Returns the first executable match in PATH order, or an empty path when there is none or PATH is
// unset.
std::filesystem::path find_on_path(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // The last entry has no colon after it, and emptying rest there is what ends the loop.
        // "/usr/bin::/bin" gives "/usr/bin", an empty entry that is skipped, then "/bin".
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (dir.empty())
            continue;
        std::filesystem::path candidate = std::filesystem::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// zenity's exit statuses: 0 for OK, 1 for closed; anything else (or no
// zenity) means no box was seen.
bool run_zenity(const char* caption, const std::string& message)
{
    const auto zenity = find_on_path("zenity");
    if (zenity.empty())
        return false;
    // Taken before the fork, so that the child can compare it with its parent's id.
    const pid_t game = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The box must not outlive the game, whatever ends the game.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The game may have ended between the fork and the prctl call, and then no death signal
        // would come. A changed parent id shows that, and the child leaves.
        if (::getppid() != game)
            ::_exit(127);
        // The signal mask is inherited through fork and exec; were SIGTERM blocked in the game,
        // the death signal would stay pending in zenity.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Each string reaches zenity as one argument with no shell between, so quotes and spaces
        // in the message need no escaping. If execv fails the child exits with 127, which the
        // parent reads as no box seen.
        const char* argv[] = {"zenity", "--error", "--no-markup",   "--title",
                              caption,  "--text",  message.c_str(), nullptr};
        ::execv(zenity.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    // A signal handler can interrupt the wait while the child still runs, so EINTR waits again;
    // other errors give up.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // A zenity killed by a signal has no exit status and counts as not seen, so the drawn box
    // comes next.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

// The code points of a UTF-8 text, as the lines are wrapped.
std::u32string code_points(std::string_view s)
{
    const auto decoded = decode_utf8(s);
    return {decoded.begin(), decoded.end()};
}

constexpr std::uint32_t argb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Alpha is always full. argb(212, 208, 200) is 0xFFD4D0C8, the layout of the
    // SDL_PIXELFORMAT_ARGB8888 texture that takes these pixels.
    return 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

constexpr std::uint32_t face_grey = argb(212, 208, 200);
constexpr std::uint32_t ink = argb(0, 0, 0);
constexpr std::uint32_t light = argb(255, 255, 255);
constexpr std::uint32_t shade = argb(128, 128, 128);

constexpr int text_px = 14;
constexpr int line_px = 21;
constexpr int margin = 16;
constexpr int max_text_width = 460;
constexpr int button_w = 88;
constexpr int button_h = 26;

// Owns one FreeType library and one face at text_px height. Check usable() before calling anything
// else, as the other methods use face_ without a test. Loading a glyph overwrites the face's
// single glyph slot, even in the const methods.
class Face {
public:
    // The face fontconfig gives for Japanese sans-serif text.
    Face()
    {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return;
        }
        // On failure face_ is put back to null, which usable() and the destructor rely on.
        const auto found = japanese_sans_face();
        if (!found || FT_New_Face(library_, found->file.c_str(), found->index, &face_) != 0)
            face_ = nullptr;
        if (face_ != nullptr)
            FT_Set_Pixel_Sizes(face_, 0, text_px);
    }
    ~Face()
    {
        // The face goes before the library it was opened from.
        if (face_ != nullptr)
            FT_Done_Face(face_);
        if (library_ != nullptr)
            FT_Done_FreeType(library_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    bool usable() const { return face_ != nullptr; }

    bool covers(const std::u32string& text) const
    {
        // Index 0 is FreeType's missing glyph. Newlines are let through because wrap consumes them
        // and they are never drawn.
        return std::all_of(text.begin(), text.end(),
                           [this](char32_t c) { return c == U'\n' || FT_Get_Char_Index(face_, c) != 0; });
    }

    int advance(char32_t c) const
    {
        if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT) != 0)
            return 0;
        // FreeType gives advances in 64ths of a pixel; adding 32 before the shift rounds to the
        // nearest. 464 (7.25 pixels) gives 7, 544 (8.5 pixels) gives 9.
        return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
    }

    // Blends one glyph in ink onto the pixels, its pen at (x, baseline).
    void draw(std::vector<std::uint32_t>& px, int width, int height, int x, int baseline, char32_t c) const
    {
        if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            return;
        const FT_GlyphSlot g = face_->glyph;
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                // bitmap_left and bitmap_top place the bitmap relative to the pen, with top
                // counted upwards from the baseline. Glyphs may reach outside their advance, so
                // each pixel is checked against the picture's edges.
                const int px_x = x + g->bitmap_left + static_cast<int>(col);
                const int px_y = baseline - g->bitmap_top + static_cast<int>(row);
                if (px_x < 0 || px_y < 0 || px_x >= width || px_y >= height)
                    continue;
                const int a = bm.buffer[static_cast<int>(row) * bm.pitch + static_cast<int>(col)];
                std::uint32_t& d = px[static_cast<std::size_t>(px_y * width + px_x)];
                // Coverage a runs from 0, which keeps the background, to 255, which gives pure
                // ink; 127 rounds the division. Ink 0 over grey 212 at coverage 128 gives (212 *
                // 127 + 127) / 255 = 106.
                auto mix = [a](std::uint32_t back, std::uint32_t fore, int shift) {
                    const int b = static_cast<int>((back >> shift) & 0xFF);
                    const int f = static_cast<int>((fore >> shift) & 0xFF);
                    return static_cast<std::uint32_t>((b * (255 - a) + f * a + 127) / 255) << shift;
                };
                d = 0xFF000000u | mix(d, ink, 16) | mix(d, ink, 8) | mix(d, ink, 0);
            }
        }
    }

    int ascender() const { return static_cast<int>((face_->size->metrics.ascender + 32) >> 6); }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

bool opens_line_badly(char32_t c)
{
    return std::u32string_view(U"。、」）)],.:;").find(c) != std::u32string_view::npos;
}

// Greedy lines no wider than max_text_width: Latin words break at spaces,
// Japanese between any two characters except before closing punctuation.
std::vector<std::u32string> wrap(const Face& face, const std::u32string& text, int* widest)
{
    std::vector<std::u32string> lines;
    std::u32string line;
    int width = 0;
    *widest = 0;
    // Ends the current line after its first keep characters and carries the others into the next
    // one. Spaces at the break are dropped from both sides, and the width is counted again because
    // the carried characters already take up room.
    auto finish = [&](std::size_t keep) {
        std::u32string rest = line.substr(keep);
        line.resize(keep);
        while (!line.empty() && line.back() == U' ')
            line.pop_back();
        lines.push_back(line);
        while (!rest.empty() && rest.front() == U' ')
            rest.erase(rest.begin());
        line = rest;
        width = 0;
        for (char32_t c : line)
            width += face.advance(c);
    };
    for (char32_t c : text) {
        if (c == U'\n') {
            finish(line.size());
            continue;
        }
        const int w = face.advance(c);
        // An empty line takes its first character however wide it is, so no empty line comes from
        // a character that does not fit.
        if (width + w > max_text_width && !line.empty()) {
            // By default the break falls right before c. Between two Latin characters it moves
            // back to the last space: "open win" overflowing at "d" finishes "open" and carries
            // "win". Before closing punctuation the previous character moves down too, so that the
            // mark does not start a line.
            std::size_t cut = line.size();
            const auto space = line.find_last_of(U' ');
            const bool latin = c < 0x3000 && line.back() < 0x3000;
            if (latin && space != std::u32string::npos && space > 0)
                cut = space + 1;
            else if (opens_line_badly(c) && line.size() > 1)
                cut = line.size() - 1;
            finish(cut);
        }
        line += c;
        width += w;
    }
    // A final newline adds no blank line, but an empty text still gives one line.
    if (!line.empty() || lines.empty())
        finish(line.size());
    // Measured on the finished lines, after the spaces at the breaks are gone.
    for (const auto& l : lines) {
        int w = 0;
        for (char32_t c : l)
            w += face.advance(c);
        *widest = std::max(*widest, w);
    }
    return lines;
}

void fill(std::vector<std::uint32_t>& px, int width, int x, int y, int w, int h, std::uint32_t c)
{
    // Nothing is clipped here: the caller must keep the rectangle inside the picture.
    for (int j = y; j < y + h; ++j)
        std::fill_n(px.begin() + j * width + x, w, c);
}

// A box of our own, for a machine without zenity. Returns false when it could
// not be shown at all.
bool draw_own_box(const char* caption, const std::string& message)
{
    const Face face;
    if (!face.usable())
        return false;
    std::u32string text = code_points(message);
    // One missing glyph switches the whole message to its English half, rather than leaving gaps
    // in the Japanese.
    if (!face.covers(text))
        text = code_points(english_half(message));
    int widest = 0;
    const auto lines = wrap(face, text, &widest);

    // The text decides the size, with at least 240 pixels between the margins. Two lines, the
    // wider 300 pixels, make a box 332 wide and 16 + 42 + 16 + 26 + 16 = 116 high.
    const int width = std::max(widest, 240) + 2 * margin;
    const int text_h = static_cast<int>(lines.size()) * line_px;
    const int height = margin + text_h + margin + button_h + margin;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(width * height), face_grey);
    // Centres the text height in its line: (21 - 14) / 2 = 3, so the first line's top is at 19.
    // The ascender is added below because draw wants a baseline.
    const int top = margin + (line_px - text_px) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int x = margin;
        const int baseline = top + static_cast<int>(i) * line_px + face.ascender();
        for (char32_t c : lines[i]) {
            face.draw(px, width, height, x, baseline, c);
            x += face.advance(c);
        }
    }
    // Serves both the drawing and the click test below, so the two cannot drift apart.
    const SDL_Rect button{(width - button_w) / 2, height - margin - button_h, button_w, button_h};
    fill(px, width, button.x, button.y, button.w, 1, light);
    fill(px, width, button.x, button.y, 1, button.h, light);
    // Drawn after the light edges, so the corners they share end up dark.
    fill(px, width, button.x, button.y + button.h - 1, button.w, 1, shade);
    fill(px, width, button.x + button.w - 1, button.y, 1, button.h, shade);
    const std::u32string ok = U"OK";
    int ok_w = 0;
    for (char32_t c : ok)
        ok_w += face.advance(c);
    int x = button.x + (button.w - ok_w) / 2;
    for (char32_t c : ok) {
        face.draw(px, width, height, x, button.y + (button.h - text_px) / 2 + face.ascender() - 1, c);
        x += face.advance(c);
    }

    SDL_Window* window =
        SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    if (window == nullptr)
        return false;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                   SDL_TEXTUREACCESS_STATIC, width, height)
                                               : nullptr;
    // Undoes what was made so far and reports failure, which sends the message on to SDL's simple
    // box.
    if (texture == nullptr) {
        if (renderer != nullptr)
            SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        return false;
    }
    // The pitch is in bytes, four to a pixel. The texture then holds the whole picture, so show
    // can repeat it on each expose without drawing text again.
    SDL_UpdateTexture(texture, nullptr, px.data(), width * 4);
    auto show = [&] {
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    };
    show();
    SDL_RaiseWindow(window);
    const Uint32 id = SDL_GetWindowID(window);
    // Takes events for the whole process off SDL's queue, so those meant for other windows are
    // dropped while the box is up. If waiting fails the loop ends, and the box still counts as
    // shown.
    for (bool open = true; open;) {
        SDL_Event e;
        if (!SDL_WaitEvent(&e))
            break;
        switch (e.type) {
        case SDL_QUIT:
            open = false;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_CLOSE)
                open = false;
            else if (e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_EXPOSED)
                show();
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER ||
                e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_SPACE)
                open = false;
            break;
        case SDL_MOUSEBUTTONUP: {
            // Only the release has to fall inside the button; where the press began is not looked
            // at.
            const SDL_Point p{e.button.x, e.button.y};
            if (e.button.windowID == id && SDL_PointInRect(&p, &button))
                open = false;
            break;
        }
        default:
            break;
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return true;
}

}  // namespace

std::string english_half(const std::string& message)
{
    // Each " / " ends a Japanese phrase, which began after the last "(" or
    // at the start of the message.
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const auto slash = message.find(" / ", from);
        if (slash == std::string::npos) {
            out += message.substr(from);
            break;
        }
        // The search for "(" runs backwards from the slash, and a match before from belongs to
        // text already handled. "A / b (C / d)" drops "A", keeps "b (", drops "C" and ends as "b
        // (d)".
        const auto open = message.rfind('(', slash);
        const std::size_t phrase = open != std::string::npos && open >= from ? open + 1 : from;
        out += message.substr(from, phrase - from);
        from = slash + 3;
    }
    // What is left of Japanese (in a path, say) cannot be drawn either.
    std::string ascii;
    // A multi-byte character becomes a single "?": its lead byte writes the mark and its
    // continuation bytes (10xxxxxx) write nothing.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b < 0x80)
            ascii += out[i];
        else if ((b & 0xC0) != 0x80)
            ascii += '?';
    }
    return ascii;
}

void show_error_box(const char* caption, const std::string& message)
{
    // Must be in place before the fork in run_zenity, and lasts until whichever box was used has
    // closed.
    const DefaultEndingSignals ending;
    if (run_zenity(caption, message) || draw_own_box(caption, message))
        return;
    // Nothing here can draw text: SDL's own box, which has no Japanese glyphs.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, english_half(message).c_str(), nullptr);
}

}  // namespace toeizan
