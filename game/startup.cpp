/*
 * Builds the form's drawing state at startup and composes frames from it. Loading the form fills
 * the scene, light and sprite sheet surfaces before the title runs; main_screen combines them on
 * the display and presents the result. A font or sprite sheet that fails to load is reported and
 * ends the process with code 1.
 */
#include "toeizan.h"

#include "platform/bitmap.h"
#include "sprite_sheet.h"
#include "street_map.h"
#include "texts.h"

#include <cmath>
#include <string>

namespace toeizan {

namespace {

constexpr Colorref navy = rgb(0, 0, 64);

}  // namespace

Form1::Form1(Platform& platform) : platform_(platform)
{
    platform_.set_handlers(this);
}

Form1::~Form1()
{
    // Withdraws the pointer set in the constructor, so that the platform keeps none to a destroyed
    // form.
    platform_.set_handlers(nullptr);
}

void Form1::Form_Load()
{
    load_stage();
    title();
}

void Form1::load_stage()
{
    std::string error;
    font_ = platform_.open_font(texts::all, &error);
    if (!font_) {
        platform_.report_error(error);
        platform_.end_process(1);
    }

    // The scene and light layers take the display's size.
    display() = Surface(screen_width, screen_height, black);
    scene() = Surface(screen_width, screen_height, black);
    light() = Surface(screen_width, screen_height, black);

    scene().set_back_color(navy);
    light().fill_color = white;
    light().fore_color = white;

    const auto path = platform_.program_dir() / "tz-grp.bmp";
    auto sheet = load_sprite_sheet(path, &error);
    if (!sheet) {
        platform_.report_error(error);
        platform_.end_process(1);
    }
    PicGrp = std::move(*sheet);

    for (int r = 0; r < static_cast<int>(street::rows.size()); ++r) {
        for (int c = 0; c < street::columns; ++c) {
            const int d = street::tile(c, r);
            // Digit 0 asks for x -8, outside the sheet: the cell stays navy.
            constexpr int t = sheet::tile_size;
            // Row 0, column 5 holds digit 3, so the tile at sheet x 16 goes to scene (40, 0).
            bit_blt(scene(), t * c, t * r, t, t, PicGrp, t * (d - 1), 0, Rop::SrcCopy);
        }
    }

    platform_.seed_random();

    // Ten degrees in radians, about 0.1745, worked out in double and rounded once to single.
    st.angle_unit = static_cast<float>(360.0 / 36.0 / 180.0 * (4.0 * std::atan(1.0)));
}

void Form1::main_screen()
{
    Surface& d = display();
    // 255 columns: the display's rightmost column is never composited.
    bit_blt(d, 0, 0, 255, 208, light(), 0, 0, Rop::SrcCopy);
    // White light keeps the scene's colour and black light blanks it; the player is drawn
    // afterwards, so darkness does not hide it.
    bit_blt(d, 0, 0, 255, 208, scene(), 0, 0, Rop::SrcAnd);
    using namespace sheet;
    const int frame_x = player_size * st.player_frame;
    bit_blt(d, st.player_x, 159, player_size, player_size, PicGrp, frame_x, player_mask_y, Rop::SrcAnd);
    bit_blt(d, st.player_x, 159, player_size, player_size, PicGrp, frame_x, player_image_y, Rop::SrcInvert);
    if (observer_)
        observer_->on_frame(st);
    platform_.present(d);
}

void Form1::clear_display()
{
    display().clear();
    if (observer_)
        observer_->on_clear();
}

}  // namespace toeizan
