#include "command_line.h"

#include "numerals.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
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
bool convert_one(std::string_view text, std::string_view where, std::ostream& out, std::ostream& err)
{
    const Conversion c = convert_numerals(text);
    if (c.text) {
        out << *c.text << '\n';
        return true;
    }
    // The empty line first, so that on a terminal the reason follows it.
    out << '\n' << std::flush;
    err << "numoji: " << where << ": " << c.refusal << '\n';
    return false;
}

}  // namespace

std::optional<int> run_command_line(std::span<const std::string_view> args, bool has_display, bool input_is_terminal,
                                    std::istream& in, std::ostream& out, std::ostream& err)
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
            out << usage;
            return out.flush() ? 0 : 1;
        } else if (arg == "--version") {
            out << "numoji " NUMOJI_VERSION "\n";
            return out.flush() ? 0 : 1;
        } else if (listed(qt_options_with_value, qt_option_name(arg)) && i + 1 < args.size()) {
            qt_options = true;
            ++i;
            has_display = has_display || qt_option_name(arg) == "platform";
        } else if (listed(qt_flags, qt_option_name(arg))) {
            qt_options = true;
        } else {
            err << "numoji: " << arg << " というオプションはありません / unknown option " << arg
                << " (numoji --help)\n";
            return 2;
        }
    }

    if (operands.empty()) {
        if (has_display)
            return std::nullopt;
        if (input_is_terminal || qt_options) {
            err << "numoji: ウィンドウを開くディスプレイがありません。数は引数か標準入力で渡してください"
                   " / no display to open the window on; give the numbers as arguments or on standard input"
                   " (numoji --help)\n";
            return 1;
        }
        operands.push_back(-1);
    } else if (qt_options) {
        err << "numoji: Qt のオプションはウィンドウのためのもので、数と一緒には使えません"
               " / Qt's options are for the window, not with numbers to convert\n";
        return 2;
    }

    bool all_converted = true;
    std::size_t line_number = 0;
    for (const std::ptrdiff_t operand : operands) {
        if (operand >= 0) {
            const std::string where =
                "引数 " + std::to_string(operand + 1) + " / argument " + std::to_string(operand + 1);
            all_converted &= convert_one(args[static_cast<std::size_t>(operand)], where, out, err);
            continue;
        }
        // Each line answered as it comes, for a pipeline that waits on it.
        std::string line;
        while (std::getline(in, line)) {
            ++line_number;
            const std::string where = std::to_string(line_number) + " 行目 / line " + std::to_string(line_number);
            all_converted &= convert_one(line, where, out, err);
            out.flush();
        }
        if (in.bad()) {
            err << "numoji: 標準入力を読めません / cannot read standard input: " << std::strerror(errno) << '\n';
            return 1;
        }
        in.clear();
    }
    if (!out.flush()) {
        err << "numoji: 標準出力に書けません / cannot write standard output: " << std::strerror(errno) << '\n';
        return 1;
    }
    return all_converted ? 0 : 1;
}
