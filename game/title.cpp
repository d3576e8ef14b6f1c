/*
 * Alternates between the title screen and a run of nights. Each screen is cleared, written column
 * by column and held by hit_spc before play goes on. Control passes through st: the inner loop
 * calls game_main until night is 0, which leads back to the title.
 */
#include "toeizan.h"

#include "kanji.h"
#include "texts.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace toeizan {

namespace {

std::string concat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (auto part : parts)
        out += part;
    return out;
}

}  // namespace

void Form1::title()
{
    platform_.show_window();
    // Set once, outside the loop, so the record outlasts a return to the title.
    st.best_night = 0;

    for (;;) {
        clear_display();
        // The title twice: its shadow 4 pixels right and below, then on top.
        tate_print(255, 4, texts::title, rgb(127, 127, 0), 34, 700, 0);
        tate_print(251, 0, texts::title, rgb(255, 255, 0), 34, 700, 0);
        tate_print(207, 60, texts::menu_start, white, 12, 0, 0);
        tate_print(195, 60, texts::menu_quit, white, 12, 0, 0);
        // 0 means no record yet; numoji_cnv would write it as 零.
        if (st.best_night != 0)
            tate_print(159, 7, concat({texts::best_night, numoji_cnv(st.best_night), texts::night_close}), white, 12, 0,
                       0);
        hit_spc();

        st.night = 1;
        st.tries_left = 2;
        while (st.night != 0) {
            clear_display();
            tate_print(255, 0, concat({texts::night_open, numoji_cnv(st.night), texts::night_close}), rgb(255, 72, 0),
                       26, 0, 0);
            // tries_left runs 2, 1, 0, so 3 - tries_left numbers the attempts 1, 2, 3; with 2 left
            // the count reads 一回目.
            tate_print(229, 12,
                       concat({texts::attempt_open, numoji_cnv(static_cast<std::int16_t>(3 - st.tries_left)),
                               texts::attempt_middle, numoji_cnv(3), texts::attempt_close}),
                       white, 12, 0, 0);
            // The second column starts lower: the first opens with a bracket.
            tate_print(195, 6, texts::prompt_first, white, 12, 0, 0);
            tate_print(183, 24, texts::prompt_second, white, 12, 0, 0);
            hit_spc();
            game_main();
        }
    }
}

}  // namespace toeizan
