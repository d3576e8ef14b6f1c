#include "toeizan.h"

#include "texts.h"

namespace toeizan {

void Form1::Form_KeyUp(std::int16_t KeyCode, std::int16_t /*Shift*/)
{
    if (KeyCode != key_escape)
        return;
    clear_display();
    tate_print(255, 0, texts::farewell_warning, white, 12, 0, 0);
    tate_print(237, 0, texts::farewell, white, 12, 0, 0);
    // Events are still pumped in the pause: a close request ends the game at
    // once, and another Esc shows the farewell again and starts the pause
    // afresh. That Esc's handler only moves the pause's start and returns,
    // so that any number of them nest no deeper than one.
    const bool pausing = farewell_from_.has_value();
    farewell_from_ = static_cast<std::int32_t>(platform_.tick_count());
    if (pausing)
        return;
    for (std::int32_t Bt = *farewell_from_;; Bt = *farewell_from_) {
        wait(Bt, 3000);
        if (*farewell_from_ == Bt)
            break;
    }
    platform_.end_process(0);
}

void Form1::Form_Unload()
{
    platform_.end_process(0);
}

}  // namespace toeizan
