#include "replay/recorder.h"

#include <cstdio>
#include <string_view>

namespace toeizan {

namespace {

std::string json_string(std::string_view s)
{
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

// 9 significant digits read back to the same float, 17 to the same double.
std::string number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

Recorder::Recorder(HeadlessPlatform& platform, RecorderOptions options)
    : platform_(platform), options_(std::move(options))
{
    // Only the trace reads the draws; without it they would pile up for the
    // whole run.
    if (options_.trace)
        platform_.on_draw = [this](double r) { draws_.push_back(r); };
    platform_.set_keep_presented(false);
    platform_.on_present = [this](const Surface& display) { on_present(display); };
}

bool Recorder::start(std::string* error)
{
    if (!options_.apng)
        return true;
    apng_.emplace();
    return apng_->open(*options_.apng, screen_width, screen_height, error);
}

std::string Recorder::image_name(int n) const
{
    // Six digits keep every frame of a long run in order by name.
    char name[24];
    std::snprintf(name, sizeof name, options_.every_frame ? "%06d.png" : "%04d.png", n);
    return name;
}

void Recorder::on_frame(const GameState& s)
{
    if (!options_.trace)
        return;
    std::string draws;
    for (const double d : draws_) {
        if (!draws.empty())
            draws += ',';
        draws += number(d);
    }
    draws_.clear();
    const auto u = [](std::uint8_t v) { return std::to_string(v); };
    std::ostream& out = *options_.trace;
    out << "{\"ev\":\"frame\",\"t\":" << platform_.now() << ",\"night\":" << u(s.night)
        << ",\"tries_left\":" << u(s.tries_left) << ",\"best_night\":" << u(s.best_night)
        << ",\"player_x\":" << u(s.player_x) << ",\"player_mode\":" << u(s.player_mode)
        << ",\"player_frame\":" << u(s.player_frame) << ",\"leaf\":[[" << number(s.leaf_pos[0].x) << ','
        << number(s.leaf_pos[0].y) << "],[" << number(s.leaf_pos[1].x) << ',' << number(s.leaf_pos[1].y)
        << "]],\"pivot\":[" << number(s.pivot_x) << ',' << number(s.pivot_y)
        << "],\"fall_speed\":" << number(s.fall_speed) << ",\"swing_speed\":" << number(s.swing_speed)
        << ",\"swing_angle\":" << u(s.swing_angle) << ",\"swing_count\":" << u(s.swing_count)
        << ",\"edge_flag\":" << (s.edge_flag ? "true" : "false") << ",\"lamp_state\":" << u(s.lamp_state)
        << ",\"flicker_count\":" << u(s.flicker_count) << ",\"lamp_spread\":" << u(s.lamp_spread) << ",\"draws\":["
        << draws << ']';
    // The frame is presented right after this record: its picture is the
    // next one.
    if (options_.png_dir && options_.every_frame) {
        out << ",\"png\":" << json_string(image_name(images_ + 1));
        frame_recorded_ = true;
    }
    out << "}\n";
}

void Recorder::on_text(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi)
{
    if (options_.trace)
        *options_.trace << "{\"ev\":\"text\",\"t\":" << platform_.now() << ",\"Ix\":" << Ix << ",\"Iy\":" << Iy
                        << ",\"text\":" << json_string(Pst) << ",\"Cc\":" << Cc << ",\"Sz\":" << Sz << ",\"Wi\":" << Wi
                        << "}\n";
}

void Recorder::on_clear()
{
    if (options_.trace)
        *options_.trace << "{\"ev\":\"clear\",\"t\":" << platform_.now() << "}\n";
}

void Recorder::on_present(const Surface& display)
{
    shown_ = &display;
    if (options_.png_dir && options_.every_frame) {
        write_image(display, ++images_);
        if (!frame_recorded_ && options_.trace)
            *options_.trace << "{\"ev\":\"present\",\"t\":" << platform_.now()
                            << ",\"png\":" << json_string(image_name(images_)) << "}\n";
        frame_recorded_ = false;
    }
    if (apng_)
        apng_->frame(display, platform_.now());
}

void Recorder::on_wait_for_space()
{
    if (!options_.every_frame)
        snapshot();
}

void Recorder::on_end()
{
    if (options_.trace)
        *options_.trace << "{\"ev\":\"end\",\"t\":" << platform_.now() << "}\n";
    if (!options_.every_frame)
        snapshot();
}

void Recorder::finish()
{
    if (!apng_)
        return;
    std::string why;
    if (!apng_->finish(platform_.now(), &why) && error_.empty())
        error_ = why;
}

// The game presents everything it draws before it waits or ends, so at
// these points the display is what the window shows.
void Recorder::snapshot()
{
    if (!options_.png_dir)
        return;
    ++images_;
    if (shown_)
        write_image(*shown_, images_);
    else
        write_image(Surface(screen_width, screen_height), images_);
}

void Recorder::write_image(const Surface& picture, int n)
{
    if (!error_.empty())
        return;
    const auto path = *options_.png_dir / image_name(n);
    std::string why;
    if (!write_png(picture, path, &why, encoder_))
        error_ = "cannot write " + path.string() + ": " + why;
}

}  // namespace toeizan
