#include "command_line.h"

#include "numerals.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#ifndef NUMOJI_VERSION
#error "NUMOJI_VERSION is set by the build"
#endif

namespace {

constexpr std::string_view usage = "使い方: numoji [数...]\n"
                                   "        numoji -            （標準入力の一行ごと）\n"
                                   "数字は漢数字に、漢数字は数字に書き換えて、一つにつき一行を書きます。\n"
                                   "引数がなく、ディスプレイがあればウィンドウを開きます。\n"
                                   "\n"
                                   "Usage: numoji [NUMBER...]\n"
                                   "       numoji -            (each line of standard input)\n"
                                   "Writes digits in kanji numerals and kanji numerals in digits, one line\n"
                                   "each. With no argument and a display, opens the window.\n"
                                   "\n"
                                   "例 / Example:\n"
                                   "  $ numoji 123456789 一億二千三百四十五万六千七百八十九\n"
                                   "  一億二千三百四十五万六千七百八十九\n"
                                   "  123456789\n"
                                   "\n"
                                   "  -h, --help       この説明 / this help\n"
                                   "  --version        版 / version\n"
                                   "\n"
                                   "状態: 0 すべて変換した、1 変換できないものがあった、2 使い方の誤り。\n"
                                   "Status: 0 all converted, 1 some refused, 2 wrong usage.\n";

// Qt's own options, for the window: those with a value, then those without.
constexpr std::array<std::string_view, 12> qt_options_with_value{
    "platform",   "platformpluginpath", "platformtheme", "plugin",      "display", "style",
    "stylesheet", "qwindowgeometry",    "qwindowtitle",  "qwindowicon", "session", "name"};
constexpr std::array<std::string_view, 4> qt_flags{"reverse", "widgetcount", "nograb", "dograb"};

// Qt takes its options with one dash or two.
std::string_view qt_option_name(std::string_view arg)
{
    if (arg.starts_with("--"))
        arg.remove_prefix(2);
    else if (arg.starts_with("-"))
        arg.remove_prefix(1);
    else
        return {};
    return arg;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One input converted: its line on out, or an empty line there and the
// reason on err. False if refused.
bool convert_one(std::string_view text, std::string_view where, Output& out, Output& err)
{
    const Conversion c = convert_numerals(text);
    if (c.text) {
        out.write(*c.text, "\n");
        return true;
    }
    // The empty line first, so that on a terminal the reason follows it.
    if (out.write("\n"))
        err.write("numoji: ", where, ": ", c.refusal, "\n");
    return false;
}

// Said once, when the first write to standard output fails: nothing after
// it could be seen.
int write_failed(const Output& out, Output& err)
{
    err.write("numoji: 標準出力に書けません / cannot write standard output: ", out.error(), "\n");
    return 1;
}

// Help and version: status 0 only if they reached the reader.
int say(std::string_view text, Output& out, Output& err)
{
    return out.write(text) ? 0 : write_failed(out, err);
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

std::optional<std::string> Input::line()
{
    std::size_t from = taken_;
    for (;;) {
        if (started_) {
            if (const std::size_t end = pending_.find('\n', from); end != std::string::npos) {
                std::string line = pending_.substr(taken_, end - taken_);
                taken_ = end + 1;
                return line;
            }
            from = pending_.size();
        }
        const std::size_t searched = from - taken_;
        if (!fill())
            return rest();
        from = taken_ + searched;
    }
}

std::optional<std::string> Input::some()
{
    while (!(started_ && taken_ < pending_.size())) {
        if (!fill())
            return rest();
    }
    return rest();
}

std::optional<std::string> Input::rest()
{
    if (!started_ || taken_ == pending_.size())
        return std::nullopt;
    std::string rest = pending_.substr(taken_);
    taken_ = pending_.size();
    return rest;
}

bool Input::fill()
{
    if (!error_.empty())
        return false;
    pending_.erase(0, taken_);
    taken_ = 0;
    std::array<char, 1 << 16> buffer{};
    const Read r = read(buffer.data(), buffer.size());
    if (!r.error.empty()) {
        error_ = r.error;
        pending_.clear();
        return false;
    }
    pending_.append(buffer.data(), r.count);
    // The mark is known once three bytes are in, or fewer that cannot be it.
    if (!started_ &&
        (r.count == 0 || pending_.size() >= byte_order_mark.size() || !byte_order_mark.starts_with(pending_))) {
        if (pending_.starts_with(byte_order_mark))
            taken_ = byte_order_mark.size();
        started_ = true;
    }
    return r.count > 0;
}

bool Output::write_text(std::string_view text)
{
    if (failed())
        return false;
    error_ = put(text);
    return !failed();
}

std::optional<int> run_command_line(std::span<const std::string_view> args, bool has_display, bool input_is_terminal,
                                    Input& in, Output& out, Output& err)
{
    // What to convert, in order: the index of an argument, or -1 for the
    // lines of standard input.
    std::vector<std::ptrdiff_t> operands;
    bool qt_options = false;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_done || arg.empty() || arg.front() != '-') {
            operands.push_back(static_cast<std::ptrdiff_t>(i));
        } else if (arg == "-") {
            operands.push_back(-1);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "-h" || arg == "--help") {
            return say(usage, out, err);
        } else if (arg == "--version") {
            return say("numoji " NUMOJI_VERSION "\n", out, err);
        } else if (listed(qt_options_with_value, qt_option_name(arg))) {
            if (i + 1 == args.size()) {
                err.write("numoji: ", arg, " には値が要ります / ", arg, " needs a value (numoji --help)\n");
                return 2;
            }
            qt_options = true;
            ++i;
            has_display = has_display || qt_option_name(arg) == "platform";
        } else if (listed(qt_flags, qt_option_name(arg))) {
            qt_options = true;
        } else {
            const std::string shown = printable(arg);
            err.write("numoji: ", shown, " というオプションはありません / unknown option ", shown,
                      " (numoji --help)\n");
            return 2;
        }
    }

    if (operands.empty()) {
        if (has_display)
            return std::nullopt;
        if (input_is_terminal || qt_options) {
            err.write("numoji: ウィンドウを開くディスプレイがありません。数は引数か標準入力で渡してください"
                      " / no display to open the window on; give the numbers as arguments or on standard input"
                      " (numoji --help)\n");
            return 1;
        }
        operands.push_back(-1);
    } else if (qt_options) {
        err.write("numoji: Qt のオプションはウィンドウのためのもので、数と一緒には使えません"
                  " / Qt's options are for the window, not with numbers to convert\n");
        return 2;
    }

    bool all_converted = true;
    std::size_t line_number = 0;
    for (const std::ptrdiff_t operand : operands) {
        if (operand >= 0) {
            const std::string where =
                "引数 " + std::to_string(operand + 1) + " / argument " + std::to_string(operand + 1);
            all_converted &= convert_one(args[static_cast<std::size_t>(operand)], where, out, err);
        } else {
            // Each line answered as it comes, for a pipeline that waits on it.
            while (const std::optional<std::string> line = in.line()) {
                ++line_number;
                const std::string where = std::to_string(line_number) + " 行目 / line " + std::to_string(line_number);
                all_converted &= convert_one(*line, where, out, err);
                if (out.failed())
                    break;
            }
            if (!in.error().empty()) {
                err.write("numoji: 標準入力を読めません / cannot read standard input: ", in.error(), "\n");
                return 1;
            }
        }
        if (out.failed())
            return write_failed(out, err);
    }
    return all_converted ? 0 : 1;
}
