/*
 * Turns a key script's text into timed input events and reads a script file in either of two
 * formats. parse_script cuts the text into lines, checks each line's words and stops at the first
 * bad one. read_script_or_run loads the file, lets is_run_text choose the parser and fills the
 * matching half of a Script.
 */
#include "replay/script.h"

#include "platform/path_text.h"
#include "script_text.h"

#include <charconv>

namespace toeizan {

namespace {

std::optional<InputKind> event_kind(std::string_view word)
{
    if (word == "space-down")
        return InputKind::SpaceDown;
    if (word == "space-up")
        return InputKind::SpaceUp;
    if (word == "esc")
        return InputKind::Esc;
    if (word == "close")
        return InputKind::Close;
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<InputEvent>> parse_script(std::string_view text, std::string* error)
{
    std::string converted;
    // converted must live as long as the loop: text may point into it from here on.
    text = script_utf8(text, &converted);

    std::vector<InputEvent> events;
    for (int number = 1; !text.empty(); ++number) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // Without the npos test a last line with no newline would be read forever, as npos + 1
        // wraps to 0.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);

        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (line.size() > max_script_line)
            return fail("longer than " + std::to_string(max_script_line) + " bytes");
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto words = split_words(line);
        if (words.empty() || words[0].front() == '#')
            continue;
        const std::string_view time = words[0];
        if (words.size() > 2)
            return fail("unexpected \"" + shown(words[2]) + "\" after the event");
        if (words.size() < 2)
            return fail("no event after the time \"" + shown(time) + "\"");
        const std::string_view event = words[1];

        std::uint64_t ms = 0;
        const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), ms);
        // 2147483648 parses but is over the limit, and a number past 64 bits gives out of range;
        // both are told so here, while 2147483648x falls to the next test.
        if (ec == std::errc::result_out_of_range ||
            (ec == std::errc() && end == time.data() + time.size() && ms > max_script_time))
            return fail("time \"" + shown(time) + "\" is too large: times must be under 2147483648 ms (2^31)");
        // For an unsigned type from_chars takes no sign, and it stops at the first non-digit, so
        // -5, +5 and 1.5 end here.
        if (ec != std::errc() || end != time.data() + time.size())
            return fail("\"" + shown(time) + "\" is not a time in whole milliseconds of 0 or more");
        const auto kind = event_kind(event);
        if (!kind)
            return fail("unknown event \"" + shown(event) + "\" (space-down, space-up, esc or close)");
        // Equal times pass and keep the order of their lines.
        if (!events.empty() && ms < events.back().ms)
            return fail("time " + std::string(time) + " comes before the previous line's " +
                        std::to_string(events.back().ms));
        events.push_back({static_cast<std::uint32_t>(ms), *kind});
    }
    return events;
}

std::optional<Script> read_script_or_run(const std::filesystem::path& path, std::string* error)
{
    std::string text;
    if (!read_script_file(path, &text, error))
        return std::nullopt;
    std::string parse_error;
    Script script;
    // A file of nothing but comments is no run: it parses as a key script without events.
    if (is_run_text(text)) {
        script.run = parse_run(text, &parse_error);
        if (script.run)
            return script;
    } else if (auto events = parse_script(text, &parse_error)) {
        script.events = std::move(*events);
        return script;
    }
    *error = shown(utf8_path(path)) + ": " + parse_error;
    return std::nullopt;
}

}  // namespace toeizan
