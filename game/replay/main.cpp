// Replays the game on the headless platform from a seed and a key script,
// for tests and for finding out what happened in a run.
#include "platform/headless/headless_platform.h"
#include "platform/path_text.h"
#include "platform/png.h"
#include "replay/script.h"
#include "toeizan.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace toeizan {
namespace {

constexpr const char* usage = "usage: toeizan-replay --seed N --script FILE [--trace FILE] [--png DIR]\n";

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

class Recorder final : public GameObserver {
public:
    Recorder(HeadlessPlatform& platform, std::ostream* trace, std::optional<std::filesystem::path> png_dir)
        : platform_(platform), trace_(trace), png_dir_(std::move(png_dir))
    {
        platform_.on_draw = [this](double r) { draws_.push_back(r); };
    }

    void on_frame(const GameState& s) override
    {
        if (!trace_)
            return;
        std::string draws;
        for (const double d : draws_)
            draws += (draws.empty() ? "" : ",") + number(d);
        draws_.clear();
        const auto u = [](std::uint8_t v) { return std::to_string(v); };
        *trace_ << "{\"ev\":\"frame\",\"t\":" << platform_.now() << ",\"night\":" << u(s.night)
                << ",\"tries_left\":" << u(s.tries_left) << ",\"best_night\":" << u(s.best_night)
                << ",\"player_x\":" << u(s.player_x) << ",\"player_mode\":" << u(s.player_mode)
                << ",\"player_frame\":" << u(s.player_frame) << ",\"leaf\":[[" << number(s.leaf_pos[0].x) << ','
                << number(s.leaf_pos[0].y) << "],[" << number(s.leaf_pos[1].x) << ',' << number(s.leaf_pos[1].y)
                << "]],\"pivot\":[" << number(s.pivot_x) << ',' << number(s.pivot_y)
                << "],\"fall_speed\":" << number(s.fall_speed) << ",\"swing_speed\":" << number(s.swing_speed)
                << ",\"swing_angle\":" << u(s.swing_angle) << ",\"swing_count\":" << u(s.swing_count)
                << ",\"edge_flag\":" << (s.edge_flag ? "true" : "false") << ",\"lamp_state\":" << u(s.lamp_state)
                << ",\"flicker_count\":" << u(s.flicker_count) << ",\"lamp_spread\":" << u(s.lamp_spread)
                << ",\"draws\":[" << draws << "]}\n";
    }

    void on_text(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi) override
    {
        if (trace_)
            *trace_ << "{\"ev\":\"text\",\"t\":" << platform_.now() << ",\"Ix\":" << Ix << ",\"Iy\":" << Iy
                    << ",\"text\":" << json_string(Pst) << ",\"Cc\":" << Cc << ",\"Sz\":" << Sz << ",\"Wi\":" << Wi
                    << "}\n";
    }

    void on_clear() override
    {
        if (trace_)
            *trace_ << "{\"ev\":\"clear\",\"t\":" << platform_.now() << "}\n";
    }

    void on_wait_for_space() override { snapshot(); }

    void on_end()
    {
        if (trace_)
            *trace_ << "{\"ev\":\"end\",\"t\":" << platform_.now() << "}\n";
        snapshot();
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    void snapshot()
    {
        if (!png_dir_ || !error_.empty())
            return;
        char name[16];
        std::snprintf(name, sizeof name, "%04d.png", ++images_);
        const Surface& shown =
            platform_.present_count() > 0 ? platform_.presented() : Surface(screen_width, screen_height);
        if (!write_png(shown, *png_dir_ / name, &error_))
            error_ = "cannot write " + (*png_dir_ / name).string() + ": " + error_;
    }

    HeadlessPlatform& platform_;
    std::ostream* trace_;
    std::optional<std::filesystem::path> png_dir_;
    std::vector<double> draws_;
    int images_ = 0;
    std::string error_;
};

int run(int argc, char** argv)
{
    std::optional<std::uint64_t> seed;
    std::optional<std::string> script_path, trace_path, png_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        }
        if (arg != "--seed" && arg != "--script" && arg != "--trace" && arg != "--png") {
            std::cerr << "toeizan-replay: unknown option " << printable_path(std::string(arg)) << '\n' << usage;
            return 2;
        }
        if (i + 1 >= argc) {
            std::cerr << "toeizan-replay: " << arg << " needs a value\n" << usage;
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--seed") {
            std::uint64_t s = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), s);
            if (ec != std::errc() || end != value.data() + value.size()) {
                std::cerr << "toeizan-replay: --seed wants a whole number of 0 or more, not \"" << printable_path(value)
                          << "\"\n";
                return 2;
            }
            seed = s;
        } else if (arg == "--script") {
            script_path = value;
        } else if (arg == "--trace") {
            trace_path = value;
        } else {
            png_dir = value;
        }
    }
    if (!seed || !script_path) {
        std::cerr << usage;
        return 2;
    }

    std::string error;
    const auto events = read_script(*script_path, &error);
    if (!events) {
        std::cerr << "toeizan-replay: " << error << '\n';
        return 2;
    }

    std::ofstream trace;
    if (trace_path) {
        trace.open(*trace_path, std::ios::binary | std::ios::trunc);
        if (!trace) {
            std::cerr << "toeizan-replay: cannot write " << *trace_path << '\n';
            return 2;
        }
    }
    if (png_dir) {
        std::error_code ec;
        std::filesystem::create_directories(*png_dir, ec);
        if (ec) {
            std::cerr << "toeizan-replay: cannot make " << *png_dir << ": " << ec.message() << '\n';
            return 2;
        }
    }

    HeadlessPlatform platform(*seed);
    platform.schedule(*events);
    Recorder recorder(platform, trace_path ? &trace : nullptr,
                      png_dir ? std::optional<std::filesystem::path>(*png_dir) : std::nullopt);
    Form1 form(platform);
    form.set_observer(&recorder);

    int status = 0;
    try {
        form.Form_Load();
    } catch (const ProcessEnded& e) {
        recorder.on_end();
        status = e.status;
    } catch (const ScriptExhausted&) {
        std::cerr << "toeizan-replay: the script ran out and the game went on waiting for 60 s "
                     "(virtual) after the last event, at t = "
                  << platform.now() << " ms\n";
        status = 3;
    }
    // Some file systems report a failed write only when the file is closed.
    if (trace_path)
        trace.close();
    if (!recorder.ok()) {
        std::cerr << "toeizan-replay: " << recorder.error() << '\n';
        return 2;
    }
    if (trace_path && !trace) {
        std::cerr << "toeizan-replay: cannot write " << *trace_path << '\n';
        return 2;
    }
    return status;
}

}  // namespace
}  // namespace toeizan

int main(int argc, char** argv)
{
    return toeizan::run(argc, argv);
}
