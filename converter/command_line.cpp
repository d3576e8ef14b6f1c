#include "command_line.h"

#include "forms.h"
#include "numerals.h"
#include "text_mode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifndef NUMOJI_VERSION
#error "NUMOJI_VERSION is set by the build"
#endif

namespace {

constexpr std::string_view usage =
    "使い方: numoji [オプション] [数...]\n"
    "        numoji [オプション] -            （標準入力の一行ごと）\n"
    "        numoji --text [オプション] [文章...|-]\n"
    "数字は漢数字に、漢数字は数字に書き換えて、一つにつき一行を書きます。\n"
    "引数がなく、ディスプレイがあればウィンドウを開きます。\n"
    "--text では文章の中の数だけを書き換え、ほかはそのまま写します。\n"
    "\n"
    "Usage: numoji [OPTION...] [NUMBER...]\n"
    "       numoji [OPTION...] -            (each line of standard input)\n"
    "       numoji --text [OPTION...] [TEXT...|-]\n"
    "Writes digits in kanji numerals and kanji numerals in digits, one line\n"
    "each. With no argument and a display, opens the window. With --text,\n"
    "converts the numbers inside running text and copies the rest as it is.\n"
    "\n"
    "  --form 書き方      数字を漢数字にする書き方 / how digits are written:\n"
    "                     kanji   二千二十七 十二万 一千（既定 / default）\n"
    "                     daiji   弐千弐拾七 壱拾弐萬 壱千（大字、契約書や小切手 / contracts）\n"
    "                     digits  二〇二七 一二〇〇〇〇（一桁ずつ / digit by digit）\n"
    "                     grouped 2027 12万 1億2345万6789（新聞の書き方 / news style）\n"
    "  --to-digits        漢数字を数字にする / kanji numerals to digits only\n"
    "  --full-width       数字を全角で書く（--to-digits と） / full-width digits\n"
    "  --text             文章の中の数を書き換える / convert numbers in running text\n"
    "  -h, --help         この説明 / this help\n"
    "  --version          版 / version\n"
    "\n"
    "例 / Examples:\n"
    "  $ numoji 123456789 一億二千三百四十五万六千七百八十九\n"
    "  一億二千三百四十五万六千七百八十九\n"
    "  123456789\n"
    "  $ numoji --form daiji 120000\n"
    "  壱拾弐萬\n"
    "  $ numoji --text '2027年3月、1,234円を払った。'\n"
    "  二千二十七年三月、一千二百三十四円を払った。\n"
    "  $ numoji --text --form digits 'COVID-19 は2020年から'\n"
    "  COVID-19 は二〇二〇年から\n"
    "  $ numoji --text --to-digits '十二月に三十人、八百屋で三日月を見た'\n"
    "  12月に30人、八百屋で三日月を見た\n"
    "\n"
    "--text --to-digits は二文字以上で一つの数と読めるものだけを書き換えます。\n"
    "千葉、一石二鳥、第三四半期、八百屋などはそのままです。\n"
    "--text --to-digits converts only runs of two characters or more that read\n"
    "as one number: 千葉, 一石二鳥, 第三四半期, 八百屋 and the like stay.\n"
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

// Says so if standard input could not be read; otherwise makes it ready for
// the next "-".
bool read_failed(std::istream& in, std::ostream& err)
{
    if (in.bad()) {
        err << "numoji: 標準入力を読めません / cannot read standard input: " << std::strerror(errno) << '\n';
        return true;
    }
    in.clear();
    return false;
}

// The exit status once everything is written.
int final_status(bool all_converted, std::ostream& out, std::ostream& err)
{
    if (!out.flush()) {
        err << "numoji: 標準出力に書けません / cannot write standard output: " << std::strerror(errno) << '\n';
        return 1;
    }
    return all_converted ? 0 : 1;
}

// How the numbers are to be written, from the options.
struct Direction {
    std::optional<Form> form;
    bool text = false;
    bool to_digits = false;
    bool full_width = false;

    bool given() const { return form || text || to_digits || full_width; }
};

Conversion convert_number(std::string_view text, const Direction& d)
{
    if (d.to_digits)
        return digits_for(text, d.full_width);
    if (d.form && *d.form != Form::kanji)
        if (const std::optional<std::uint64_t> v = read_digits(text))
            return {write_in_form(*v, *d.form), {}};
    Conversion c = convert_numerals(text);
    // Digits written back in digits: only a reading of kanji numerals.
    if (c.text && d.full_width && !read_digits(text))
        c = digits_for(text, true);
    return c;
}

// One input converted: its line on out, or an empty line there and the
// reason on err. False if refused.
bool convert_one(std::string_view text, const Direction& d, std::string_view where, std::ostream& out,
                 std::ostream& err)
{
    const Conversion c = convert_number(text, d);
    if (c.text) {
        out << *c.text << '\n';
        return true;
    }
    // The empty line first, so that on a terminal the reason follows it.
    out << '\n' << std::flush;
    err << "numoji: " << where << ": " << c.refusal << '\n';
    return false;
}

std::string line_place(std::size_t line)
{
    return std::to_string(line) + " 行目 / line " + std::to_string(line);
}

std::string argument_place(std::size_t index)
{
    return "引数 " + std::to_string(index + 1) + " / argument " + std::to_string(index + 1);
}

// Says where a number too long to convert was left as it is; false if any.
bool report_long_numbers(TextConverter& converter, const std::function<std::string(std::size_t)>& where,
                         std::ostream& err)
{
    const std::vector<std::size_t> lines = converter.take_long_number_lines();
    for (const std::size_t line : lines)
        err << "numoji: " << where(line)
            << ": 16桁以上の数はそのままにしました / a number of 16 digits or more was left as it is\n";
    return lines.empty();
}

// --text: each argument written back with its numbers converted, one line
// each, and standard input copied through as it streams by.
int run_text_mode(std::span<const std::string_view> args, const std::vector<std::ptrdiff_t>& operands,
                  const Direction& d, std::istream& in, std::ostream& out, std::ostream& err)
{
    const TextOptions options{d.to_digits, d.form.value_or(Form::kanji), d.full_width};
    bool all_converted = true;
    std::string converted;
    for (const std::ptrdiff_t operand : operands) {
        TextConverter converter(options);
        converted.clear();
        if (operand >= 0) {
            converter.feed(args[static_cast<std::size_t>(operand)], converted);
            converter.finish(converted);
            out << converted << '\n';
            all_converted &= report_long_numbers(
                converter, [&](std::size_t) { return argument_place(static_cast<std::size_t>(operand)); }, err);
            continue;
        }
        // A block at a time: a file of one long line takes no more memory
        // than one of many.
        std::vector<char> block(1 << 16);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
            converter.feed(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())), converted);
            out << converted;
            converted.clear();
            all_converted &= report_long_numbers(converter, line_place, err);
            if (in.eof())
                break;
        }
        converter.finish(converted);
        out << converted;
        all_converted &= report_long_numbers(converter, line_place, err);
        if (read_failed(in, err))
            return 1;
    }
    return final_status(all_converted, out, err);
}

// The value of --form, or why it has none.
std::optional<Form> parse_form(std::string_view name, std::ostream& err)
{
    const std::optional<Form> form = form_named(name);
    if (!form)
        err << "numoji: 「" << name << "」という書き方はありません / no form " << name << " (--form " << form_names()
            << ")\n";
    return form;
}

}  // namespace

std::optional<int> run_command_line(std::span<const std::string_view> args, bool has_display, bool input_is_terminal,
                                    std::istream& in, std::ostream& out, std::ostream& err)
{
    // What to convert, in order: the index of an argument, or -1 for the
    // lines of standard input.
    std::vector<std::ptrdiff_t> operands;
    Direction direction;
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
        } else if (arg == "--text") {
            direction.text = true;
        } else if (arg == "--to-digits") {
            direction.to_digits = true;
        } else if (arg == "--full-width") {
            direction.full_width = true;
        } else if (arg == "--form" || arg.starts_with("--form=")) {
            std::string_view name = arg.substr(std::min(arg.size(), std::string_view("--form=").size()));
            if (arg == "--form") {
                if (i + 1 == args.size()) {
                    err << "numoji: --form の後に書き方がありません / --form needs a form (" << form_names() << ")\n";
                    return 2;
                }
                name = args[++i];
            }
            direction.form = parse_form(name, err);
            if (!direction.form)
                return 2;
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

    if (direction.form && direction.to_digits) {
        err << "numoji: --form は数字を漢数字にするときのもので、--to-digits とは使えません"
               " / --form is for digits to kanji, not with --to-digits\n";
        return 2;
    }
    if (direction.full_width && (direction.form || (direction.text && !direction.to_digits))) {
        err << "numoji: --full-width は漢数字を数字にするときのものです（--to-digits と）"
               " / --full-width is for kanji to digits (with --to-digits)\n";
        return 2;
    }

    if (operands.empty()) {
        if (has_display && !direction.given())
            return std::nullopt;
        if ((input_is_terminal && !direction.given()) || qt_options) {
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

    if (direction.text)
        return run_text_mode(args, operands, direction, in, out, err);

    bool all_converted = true;
    std::size_t line_number = 0;
    for (const std::ptrdiff_t operand : operands) {
        if (operand >= 0) {
            all_converted &= convert_one(args[static_cast<std::size_t>(operand)], direction,
                                         argument_place(static_cast<std::size_t>(operand)), out, err);
            continue;
        }
        // Each line answered as it comes, for a pipeline that waits on it.
        std::string line;
        while (std::getline(in, line)) {
            ++line_number;
            all_converted &= convert_one(line, direction, line_place(line_number), out, err);
            out.flush();
        }
        if (read_failed(in, err))
            return 1;
    }
    return final_status(all_converted, out, err);
}
