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
    // Events are still pumped here: a close request ends the game at once,
    // and a second Esc starts a farewell of its own.
    wait(static_cast<std::int32_t>(platform_.tick_count()), 3000);
    platform_.end_process(0);
}

void Form1::Form_Unload()
{
    platform_.end_process(0);
}

}  // namespace toeizan
