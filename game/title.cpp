#include "toeizan.h"

#include "kanji.h"

#include <string>

namespace toeizan {

void Form1::title()
{
    platform_.show_window();
    st.best_night = 0;

    for (;;) {
        clear_display();
        // The title twice: its shadow 4 pixels right and below, then on top.
        tate_print(255, 4, "=灯影斬=", rgb(127, 127, 0), 34, 700, 0);
        tate_print(251, 0, "=灯影斬=", rgb(255, 255, 0), 34, 700, 0);
        tate_print(207, 60, "<}出陣 ─ 空白鍵{>", white, 12, 0, 0);
        tate_print(195, 60, "<}退陣 ─ 逃亡鍵{>", white, 12, 0, 0);
        if (st.best_night != 0)
            tate_print(159, 7, "本日の最高記録 ─ 第" + numoji_cnv(st.best_night) + "夜", white, 12, 0, 0);
        hit_spc();

        st.night = 1;
        st.tries_left = 2;
        while (st.night != 0) {
            clear_display();
            tate_print(255, 0, "第" + numoji_cnv(st.night) + "夜", rgb(255, 72, 0), 26, 0, 0);
            tate_print(229, 12, "- " + numoji_cnv(static_cast<std::int16_t>(3 - st.tries_left)) + "回目（一晩" +
                                    numoji_cnv(3) + "回） -",
                       white, 12, 0, 0);
            // The second column starts lower: the first opens with a bracket.
            tate_print(195, 6, "「心の準備は良いか。", white, 12, 0, 0);
            tate_print(183, 24, "ならば、空白鍵を押すのじゃ。」", white, 12, 0, 0);
            hit_spc();
            game_main();
        }
    }
}

}  // namespace toeizan
