// Draws the game's texts at their places, sizes, colours and weights, one
// PNG per screen, for looking at the tategaki by eye.
//
//   toeizan-text-sheet [DIR]    writes DIR/title.png ... (default: .)

#include "kanji.h"
#include "platform/font_match.h"
#include "platform/png.h"
#include "platform/surface.h"
#include "platform/utf8.h"
#include "platform/vertical_text.h"
#include "texts.h"
#include "toeizan.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace toeizan;

// The arguments of one tate_print call, without the last. The text is owned because some columns
// are joined from temporary strings, which a string_view would outlive.
struct Column {
    int Ix;
    int Iy;
    std::string Pst;
    Colorref Cc;
    int Sz;
    int Wi;
};

// One output image: name becomes the file's base name, and result_panel asks for the panel beneath
// the columns.
struct Screen {
    const char* name;
    bool result_panel;
    std::vector<Column> columns;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path dir = argc > 1 ? argv[1] : ".";
    std::string error;
    // Checked against the full text list, so an unsuitable face ends the run with 1 before any
    // image is written.
    auto font = match_vertical_font(texts::all, &error);
    if (!font) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    const Colorref title_shadow = rgb(127, 127, 0);
    const Colorref yellow = rgb(255, 255, 0);
    const Colorref night_red = rgb(255, 72, 0);
    const Colorref verdict_pink = rgb(255, 204, 204);
    // Sample counts are fixed at 1, giving 第一夜 and attempt 一 of 三. Result texts are cut by
    // character position counted from 1: mid(verdicts, 3, 2) is 成功 and mid(verdicts, 1, 2) is 失敗.
    // The failure comment starts at 15, right after the fourteen characters of the success one.
    const std::vector<Screen> screens = {
        {"title",
         false,
         {{255, 4, std::string(texts::title), title_shadow, 34, 700},
          {251, 0, std::string(texts::title), yellow, 34, 700},
          {207, 60, std::string(texts::menu_start), white, 12, 0},
          {195, 60, std::string(texts::menu_quit), white, 12, 0},
          {159, 7, std::string(texts::best_night) + numoji_cnv(1) + std::string(texts::night_close), white, 12, 0}}},
        {"night",
         false,
         {{255, 0, std::string(texts::night_open) + numoji_cnv(1) + std::string(texts::night_close), night_red, 26, 0},
          {229, 12,
           std::string(texts::attempt_open) + numoji_cnv(1) + std::string(texts::attempt_middle) + numoji_cnv(3) +
               std::string(texts::attempt_close),
           white, 12, 0},
          {195, 6, std::string(texts::prompt_first), white, 12, 0},
          {183, 24, std::string(texts::prompt_second), white, 12, 0}}},
        {"success",
         true,
         {{242, 68, std::string(mid(texts::verdicts, 3, 2)), verdict_pink, 34, 700},
          {243, 12, std::string(mid(texts::comments, 1, 14)), black, 12, 700},
          {219, 72, std::string(texts::press_space), black, 12, 0}}},
        {"failure",
         true,
         {{242, 68, std::string(mid(texts::verdicts, 1, 2)), verdict_pink, 34, 700},
          {243, 12, std::string(mid(texts::comments, 15, 14)), black, 12, 700},
          {219, 72, std::string(texts::press_space), black, 12, 0}}},
        {"farewell",
         false,
         {{255, 0, std::string(texts::farewell_warning), white, 12, 0},
          {237, 0, std::string(texts::farewell), white, 12, 0}}},
    };

    for (const auto& screen : screens) {
        Surface display(screen_width, screen_height, black);
        if (screen.result_panel) {
            // Painted back to front: the dark box lies 4 pixels right of and below the green one,
            // so its uncovered rim shows as a shadow. The white field goes on last.
            display.fill_box(203, 4, 203 + 52, 4 + 203, rgb(0, 68, 0));
            display.fill_box(199, 0, 199 + 52, 0 + 203, rgb(0, 136, 0));
            display.fill_box(203, 8, 203 + 44, 8 + 188, white);
        }
        // List order is paint order: the title must follow its shadow, and the comment goes on
        // after the verdict.
        for (const auto& c : screen.columns)
            font->draw_column(display, c.Ix, c.Iy, c.Pst, c.Cc, c.Sz, c.Wi, 0);
        const auto path = dir / (std::string(screen.name) + ".png");
        // The first failed write ends the run with 1; images already written stay.
        if (!write_png(display, path, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
