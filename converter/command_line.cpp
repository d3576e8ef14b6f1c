/*
 * Parses numoji's command line and runs the conversion it asks for, or returns no status so that
 * the caller opens the window. run_command_line first sorts the arguments into options and
 * operands, refuses combinations that contradict each other, then answers numbers one line each or
 * hands running text to run_text_mode. Input sits between the raw reads and both modes: it buffers
 * bytes, settles the byte-order mark once and gives out lines or pieces. Input and Output both
 * remember their first error, so the loops here can write or read on and check for failure
 * afterwards. The result is the process status: 0, 1 or 2.
 */
#include "command_line.h"

#include "forms.h"
#include "numerals.h"
#include "text_mode.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#ifndef NUMOJI_VERSION
#error "NUMOJI_VERSION is set by the build"
#endif

namespace {

// The statuses at its end are those run_command_line returns. Status 1 also stands for a failed
// read or write and for a window wanted where there is no display.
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
    // The two-dash test has to come first, since an argument with two dashes also starts with one
    // and would keep its second dash.
    if (arg.starts_with("--"))
        arg.remove_prefix(2);
    else if (arg.starts_with("-"))
        arg.remove_prefix(1);
    else
        return {};
    // What remains is compared whole, so an option with its value joined on by an equals sign is
    // not found in the lists.
    return arg;
}

// An empty name, as qt_option_name gives for an argument without a dash, matches nothing because
// neither list holds an empty entry.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// How the numbers are to be written, from the options.
struct Direction {
    // Empty when --form was not given, which is not the same as an explicit kanji: an explicit
    // form counts in given() and clashes with --to-digits.
    std::optional<Form> form;
    bool text = false;
    bool to_digits = false;
    bool full_width = false;

    // True once an option has asked for a conversion. The window is then not opened, and with no
    // operands standard input is read even from a terminal.
    bool given() const { return form || text || to_digits || full_width; }
};

// Picks the converter for one number: digits_for under --to-digits, write_in_form for digits under
// a form other than kanji, and convert_numerals for the rest. Text that read_digits does not take
// falls through to convert_numerals, so a refusal's reason comes from there under a form as well.
Conversion convert_number(std::string_view text, const Direction& d)
{
    if (d.to_digits)
        return digits_for(text, d.full_width);
    if (d.form && *d.form != Form::kanji) {
        if (const std::optional<DigitsRead> read = read_digits(text)) {
            // The value alone has lost its leading zeros, so the length read restores them below:
            // 007 has value 7, one digit long, against a length of 3, and two 〇 go in front.
            std::string written = write_in_form(read->value, *d.form);
            // Read digit by digit, a number keeps its leading zeros (03 →
            // 〇三 → 03), as in running text.
            if (*d.form == Form::digits)
                for (std::size_t n = std::to_string(read->value).size(); n < read->length; ++n)
                    written.insert(0, "〇");
            return {written, {}};
        }
    }
    return convert_numerals(text);
}

// One input converted: its line on out, or an empty line there and the
// reason on err. False if refused.
bool convert_one(std::string_view text, const Direction& d, std::string_view where, Output& out, Output& err)
{
    const Conversion c = convert_number(text, d);
    if (c.text) {
        out.write(*c.text, "\n");
        return true;
    }
    // The empty line first, so that on a terminal the reason follows it.
    if (out.write("\n"))
        err.write("numoji: ", where, ": ", c.refusal, "\n");
    // The empty line keeps output lines in step with the inputs. If even that line could not be
    // written, the reason is left out, and the caller finds the failure through out.failed().
    return false;
}

std::string line_place(std::size_t line)
{
    // Lines are counted from 1 by the callers, so the number is used as it is, unlike in
    // argument_place.
    return std::to_string(line) + " 行目 / line " + std::to_string(line);
}

std::string argument_place(std::size_t index)
{
    // The index runs over all the arguments, options included: in "--form daiji x" the x has index
    // 2 and is called argument 3.
    return "引数 " + std::to_string(index + 1) + " / argument " + std::to_string(index + 1);
}

// Said once, when the first write to standard output fails: nothing after
// it could be seen.
int write_failed(const Output& out, Output& err)
{
    err.write("numoji: 標準出力に書けません / cannot write standard output: ", out.error(), "\n");
    return 1;
}

int read_failed(const Input& in, Output& err)
{
    // Whatever was converted before the failure has already been written; the status tells the
    // caller that the output is incomplete. The reason may also be fill's own refusal of UTF-16.
    err.write("numoji: 標準入力を読めません / cannot read standard input: ", in.error(), "\n");
    return 1;
}

// Help and version: status 0 only if they reached the reader.
int say(std::string_view text, Output& out, Output& err)
{
    return out.write(text) ? 0 : write_failed(out, err);
}

// Says where a number too long to convert was left as it is; false if any.
bool report_long_numbers(TextConverter& converter, const std::function<std::string(std::size_t)>& where, Output& err)
{
    // Taking the lines hands over those gathered since the last call, so a loop that calls this
    // after each piece reports as it goes. The callback turns a line number into the place shown.
    const std::vector<std::size_t> lines = converter.take_long_number_lines();
    for (const std::size_t line : lines)
        err.write("numoji: ", where(line),
                  ": 16桁以上の数はそのままにしました / a number of 16 digits or more was left as it is\n");
    return lines.empty();
}

// --text: each argument written back with its numbers converted, one line
// each, and standard input copied through as it arrives, whatever arrives:
// a file of one long line takes no more memory than one of many, and a
// pipeline gets each piece at once. A byte-order mark is text like any other.
int run_text_mode(std::span<const std::string_view> args, const std::vector<std::ptrdiff_t>& operands,
                  const Direction& d, Input& in, Output& out, Output& err)
{
    const TextOptions options{d.to_digits, d.form.value_or(Form::kanji), d.full_width};
    // Must come before the first read: fill decides once, at the start of the input, whether the
    // mark is skipped.
    in.keep_byte_order_mark();
    bool all_converted = true;
    std::string converted;
    for (const std::ptrdiff_t operand : operands) {
        // A new converter for each operand, so that digits at the end of one argument cannot join
        // those at the start of the next.
        TextConverter converter(options);
        converted.clear();
        if (operand >= 0) {
            const auto index = static_cast<std::size_t>(operand);
            converter.feed(args[index], converted);
            converter.finish(converted);
            out.write(converted, "\n");
            // The line within the argument is ignored here; the message names the argument
            // instead. The compound assignment evaluates its right side even when a number was
            // refused before, so later reports are still made.
            all_converted &= report_long_numbers(
                converter, [&](std::size_t) { return argument_place(index); }, err);
        } else {
            while (const std::optional<std::string> piece = in.some()) {
                converter.feed(*piece, converted);
                out.write(converted);
                // Cleared once written, or the next piece would be written together with this one
                // again.
                converted.clear();
                all_converted &= report_long_numbers(converter, line_place, err);
                if (out.failed())
                    break;
            }
            // A piece can end in the middle of a number, so the converter is finished after the
            // last one and its remaining text written. This also happens after a read error, so
            // that text already taken in is not lost before the error is reported.
            converter.finish(converted);
            out.write(converted);
            all_converted &= report_long_numbers(converter, line_place, err);
            if (!in.error().empty())
                return read_failed(in, err);
        }
        if (out.failed())
            return write_failed(out, err);
    }
    return all_converted ? 0 : 1;
}

// The value of --form, or why it has none.
std::optional<Form> parse_form(std::string_view name, Output& err)
{
    // On an unknown name the message is written here and the empty result tells the caller to stop
    // with status 2.
    const std::optional<Form> form = form_named(name);
    if (!form)
        err.write("numoji: 「", printable(name), "」という書き方はありません / no form ", printable(name), " (--form ",
                  form_names(), ")\n");
    return form;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
// UTF-16's marks, little and big end first: text numoji cannot read.
constexpr std::array<std::string_view, 2> utf16_marks{"\xFF\xFE", "\xFE\xFF"};

}  // namespace

// Returns the next line without its newline, or nothing at the end or on an error, which error()
// tells apart. A last line lacking a newline is still returned by rest(), while a newline at the
// very end does not yield an extra empty line.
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
            // Everything buffered has been searched. Starting after it next time keeps a long line
            // from being searched from its beginning on each read.
            from = pending_.size();
        }
        // Kept as a distance from taken_, because fill drops the consumed bytes and moves taken_.
        // With taken_ at 10 and 25 bytes buffered, 15 were searched; after fill taken_ is 0 and
        // the search resumes at 15, the first new byte. At the start the distance is 0, so a
        // skipped mark is not searched either.
        const std::size_t searched = from - taken_;
        if (!fill())
            return rest();
        from = taken_ + searched;
    }
}

// Returns whatever is unread without waiting for a newline. It reads on while the start is
// undecided or when a read brought nothing but a skipped mark, so an empty piece is not returned.
std::optional<std::string> Input::some()
{
    while (!(started_ && taken_ < pending_.size())) {
        if (!fill())
            return rest();
    }
    return rest();
}

// Until started_ is set the bytes may still be part of a mark and are withheld. After an error the
// buffer is empty, so this returns nothing.
std::optional<std::string> Input::rest()
{
    if (!started_ || taken_ == pending_.size())
        return std::nullopt;
    std::string rest = pending_.substr(taken_);
    taken_ = pending_.size();
    return rest;
}

// Reads one more block into pending_ and returns false at the end of input or on an error. True
// does not mean that text is ready: the start may still be undecided, so callers loop. An error is
// kept, and later calls fail without reading again.
bool Input::fill()
{
    if (!error_.empty())
        return false;
    // Consumed bytes are dropped before reading, so the buffer holds the unread part and one new
    // block, not the whole input. Positions taken earlier in pending_ are no longer valid after
    // this.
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
    // The mark is known once three bytes are in, or fewer that cannot begin
    // one.
    const auto may_begin = [&](std::string_view mark) { return mark.starts_with(pending_); };
    // A first read of "a" settles the matter at once, while a lone EF byte waits for more. Input
    // that ends while still undecided is settled by the zero count, so a file holding just EF BB
    // comes through as text.
    if (!started_ &&
        (r.count == 0 || pending_.size() >= byte_order_mark.size() ||
         !(may_begin(byte_order_mark) || std::any_of(utf16_marks.begin(), utf16_marks.end(), may_begin)))) {
        if (std::any_of(utf16_marks.begin(), utf16_marks.end(),
                        [&](std::string_view mark) { return pending_.starts_with(mark); })) {
            error_ = "it is UTF-16, not UTF-8";
            pending_.clear();
            return false;
        }
        // The mark is skipped by moving taken_, which is still 0 here, since nothing is given out
        // before started_ is set.
        if (pending_.starts_with(byte_order_mark) && !keep_mark_)
            taken_ = byte_order_mark.size();
        started_ = true;
    }
    return r.count > 0;
}

bool Output::write_text(std::string_view text)
{
    // After the first failure nothing more is put out and the first reason stays in error_, so
    // callers may write several times and check once.
    if (failed())
        return false;
    error_ = put(text);
    return !failed();
}

// Returns the process status, or nothing when the window is to be opened. Options are handled from
// left to right: a wrong one before --help ends the run with status 2, and one after it is not
// looked at.
std::optional<int> run_command_line(std::span<const std::string_view> args, bool has_display, bool input_is_terminal,
                                    Input& in, Output& out, Output& err)
{
    // What to convert, in order: the index of an argument, or -1 for the
    // lines of standard input.
    std::vector<std::ptrdiff_t> operands;
    Direction direction;
    bool qt_options = false;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The test for an empty argument guards front(); an empty argument is an operand. After
        // "--" everything is an operand, even "-", which is then text and not standard input. A
        // number such as -5 is taken for an unknown option unless it follows "--".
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
        } else if (arg == "--text") {
            direction.text = true;
        } else if (arg == "--to-digits") {
            direction.to_digits = true;
        } else if (arg == "--full-width") {
            direction.full_width = true;
        } else if (arg == "--form" || arg.starts_with("--form=")) {
            // The minimum matters for a bare --form: it has 6 characters, the prefix with its
            // equals sign 7, and substr throws when the start lies past the end. The name is then
            // empty and is filled in below.
            std::string_view name = arg.substr(std::min(arg.size(), std::string_view("--form=").size()));
            if (arg == "--form") {
                if (i + 1 == args.size()) {
                    err.write("numoji: --form の後に書き方がありません / --form needs a form (", form_names(), ")\n");
                    return 2;
                }
                // The next argument is the value whatever it looks like, and moving i past it
                // keeps it from being read as an operand.
                name = args[++i];
            }
            direction.form = parse_form(name, err);
            if (!direction.form)
                return 2;
        } else if (listed(qt_options_with_value, qt_option_name(arg))) {
            if (i + 1 == args.size()) {
                err.write("numoji: ", arg, " には値が要ります / ", arg, " needs a value (numoji --help)\n");
                return 2;
            }
            // The value is skipped, not checked; otherwise it would count as a number to convert.
            // Naming a platform counts as having a display, so the window can open even where none
            // was detected.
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

    // Any explicit form clashes, kanji included, since the optional is tested and not its value.
    if (direction.form && direction.to_digits) {
        err.write("numoji: --form は数字を漢数字にするときのもので、--to-digits とは使えません"
                  " / --form is for digits to kanji, not with --to-digits\n");
        return 2;
    }
    if (direction.full_width && !direction.to_digits) {
        err.write("numoji: --full-width は漢数字を数字にするときのものです（--to-digits と）"
                  " / --full-width is for kanji to digits (with --to-digits)\n");
        return 2;
    }

    // With a display and no conversion option the window wins, even when standard input is a pipe;
    // "-" asks for the pipe explicitly.
    if (operands.empty()) {
        if (has_display && !direction.given())
            return std::nullopt;
        // Without a display, a bare call from a terminal gets this message instead of silently
        // waiting for typed input. Qt options lead here too, as they make sense just for a window.
        if ((input_is_terminal && !direction.given()) || qt_options) {
            err.write("numoji: ウィンドウを開くディスプレイがありません。数は引数か標準入力で渡してください"
                      " / no display to open the window on; give the numbers as arguments or on standard input"
                      " (numoji --help)\n");
            return 1;
        }
        // From here on, input from a pipe or under a conversion option is treated as if "-" had
        // been given.
        operands.push_back(-1);
    } else if (qt_options) {
        err.write("numoji: Qt のオプションはウィンドウのためのもので、数と一緒には使えません"
                  " / Qt's options are for the window, not with numbers to convert\n");
        return 2;
    }

    if (direction.text)
        return run_text_mode(args, operands, direction, in, out, err);

    // Cleared by any refusal, but the loop goes on: the remaining numbers are still converted and
    // the status 1 comes at the end.
    bool all_converted = true;
    // Declared outside the loop, so the count carries on if "-" is given more than once.
    std::size_t line_number = 0;
    for (const std::ptrdiff_t operand : operands) {
        if (operand >= 0) {
            all_converted &= convert_one(args[static_cast<std::size_t>(operand)], direction,
                                         argument_place(static_cast<std::size_t>(operand)), out, err);
        } else {
            // Each line answered as it comes, for a pipeline that waits on it.
            while (const std::optional<std::string> line = in.line()) {
                // Counted before converting, so the first line is 1 and refused or empty lines
                // count as well.
                ++line_number;
                all_converted &= convert_one(*line, direction, line_place(line_number), out, err);
                if (out.failed())
                    break;
            }
            if (!in.error().empty())
                return read_failed(in, err);
        }
        if (out.failed())
            return write_failed(out, err);
    }
    return all_converted ? 0 : 1;
}
