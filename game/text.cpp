/*
 * Draws one text column on the display, telling any observer first, and presents the result at
 * once.
 */
#include "toeizan.h"

namespace toeizan {

void Form1::tate_print(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi, std::uint8_t Dc)
{
    if (observer_)
        observer_->on_text(Ix, Iy, Pst, Cc, Sz, Wi);
    font_->draw_column(display(), Ix, Iy, Pst, Cc, Sz, Wi, Dc);
    platform_.present(display());
}

}  // namespace toeizan
