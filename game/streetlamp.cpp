#include "toeizan.h"

namespace toeizan {

void Form1::streetlamp()
{
    Surface& l = light();
    l.clear();
    for (int i = 0; i < 3; ++i) {
        const bool steady = (st.lamp_state >> i & 1) != 0;
        // A flickering lamp is dark on even counts and hatched on odd ones.
        if (!steady && st.flicker_count % 2 == 0)
            continue;
        l.fill_style = steady ? FillStyle::Solid : FillStyle::DiagonalCross;
        // Lamp 0 is the right one; each lamp stands 64 pixels left of the
        // last, its 24-pixel top edge over a post, widening by the spread on
        // each side down to the bottom row.
        const int c = 64 * i;
        const int s = st.lamp_spread;
        const std::array<Point, 4> cone{{
            {168 - c, 0},
            {168 - c - s, 207},
            {191 - c + s, 207},
            {191 - c, 0},
        }};
        l.polygon(cone);
    }
}

}  // namespace toeizan
