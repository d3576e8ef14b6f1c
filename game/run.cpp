/*
 * Writes a run's record as lines of text and reads such text back strictly. format_run puts out
 * the header, the fields and then the end and digest lines, and parse_run holds the text to that
 * form. The reading side walks the text with for_each_line, whose callback sees one line's words
 * at a time, while flags outside the callback remember what has been read. is_run_text uses the
 * same walk but stops at the first line it is given.
 */
#include "run.h"

#include "script_text.h"

#include <charconv>

namespace toeizan {

namespace {

constexpr std::string_view header = "toeizan-run";
constexpr std::string_view format_version = "1";

// Calls line(number, words) for each line that is neither blank nor a
// comment, until it returns false.
template <typename F>
bool for_each_line(std::string_view text, F line)
{
    std::string converted;
    text = script_utf8(text, &converted);
    for (int number = 1; !text.empty(); ++number) {
        const auto newline = text.find('\n');
        std::string_view l = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        // The words are views into the text or into converted, so a callback must copy what it
        // keeps beyond the walk.
        const auto words = split_words(l);
        if (words.empty() || words[0].front() == '#')
            continue;
        if (!line(number, words))
            return false;
    }
    return true;
}

// The whole word must be digits that fit 64 bits: 12x, -1 and 18446744073709551616 all give
// nothing.
std::optional<std::uint64_t> number(std::string_view text)
{
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

// A release's name: printable ASCII, so that it reads back as it was
// written and shows in a message as it is.
bool is_version(std::string_view text)
{
    // A space would split the name into two words on reading. Bytes from 0x80 up fail whether char
    // is signed (below the space) or unsigned (above the tilde).
    for (const char c : text)
        if (c <= ' ' || c > '~')
            return false;
    return !text.empty();
}

// RunPlayer compares digests as text, so one spelling alone is accepted: 32 bytes as 64 lower-case
// digits.
bool is_digest(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

}  // namespace

std::string_view game_version()
{
    // This has to pass is_version, or parse_run would refuse the runs recorded with it.
    return TOEIZAN_VERSION;
}

std::string format_run(const RunRecord& run)
{
    std::string out;
    out += "# 灯影斬の記録 / a run of toeizan: toeizan --play FILE, toeizan-replay --script FILE\n";
    out += std::string(header) + " " + std::string(format_version) + "\n";
    out += "version " + run.version + "\n";
    out += "seed " + std::to_string(run.seed) + "\n";
    // The query at which Space's answer changed; the wait in whose pump an
    // Esc or a close was handled.
    bool down = false;
    // Only the query numbers are stored, so the direction comes from the position: changes at 5
    // and 9 become "query 5 space-down" and "query 9 space-up".
    for (const auto q : run.space_changes) {
        down = !down;
        out += "query " + std::to_string(q) + (down ? " space-down\n" : " space-up\n");
    }
    for (const auto& w : run.wait_inputs)
        out += "wait " + std::to_string(w.wait) + (w.close ? " close\n" : " esc\n");
    out += "end " + std::to_string(run.presents) + "\n";
    // The digest has to follow the end line: it is the one keyword parse_run accepts there.
    if (run.digest)
        out += "digest " + *run.digest + "\n";
    return out;
}

bool is_run_text(std::string_view text)
{
    bool run = false;
    // The format number is not looked at, so a run of another format still counts as one and gets
    // parse_run's message about it, not a key script's.
    for_each_line(text, [&](int, const std::vector<std::string_view>& words) {
        run = words[0] == header;
        return false;
    });
    return run;
}

std::optional<RunRecord> parse_run(std::string_view text, std::string* error)
{
    RunRecord run;
    bool seen_header = false, seen_version = false, seen_seed = false, seen_end = false;
    // Space's state after the query lines read so far; it starts up, as in format_run.
    bool down = false;
    const bool ok = for_each_line(text, [&](int n, const std::vector<std::string_view>& words) {
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(n) + ": " + why;
            return false;
        };
        const std::string_view key = words[0];
        // The count includes the keyword. An unknown keyword is held to two words here, and is
        // reported as unknown further down once its value has passed as a number.
        const std::size_t wanted = (key == "query" || key == "wait") ? 3 : 2;
        if (!seen_header) {
            if (key != header)
                return fail("not a run: it must start with \"" + std::string(header) + " " +
                            std::string(format_version) + "\"");
            if (words.size() != 2 || words[1] != format_version)
                return fail("a run of another format, \"" + shown(words.size() > 1 ? words[1] : "") +
                            "\"; this program reads format " + std::string(format_version));
            seen_header = true;
            return true;
        }
        // This also catches a second end line, so the end branch needs no test of its own.
        if (seen_end && key != "digest")
            return fail("\"" + shown(key) + "\" after the end");
        if (words.size() != wanted)
            return fail("\"" + shown(key) + "\" takes " + std::to_string(wanted - 1) + " value" +
                        (wanted == 2 ? "" : "s"));
        const std::string_view value = words[1];
        if (key == "version") {
            if (seen_version)
                return fail("a second version");
            if (!is_version(value))
                return fail("the version \"" + shown(value) + "\" is not a release's name");
            run.version = value;
            seen_version = true;
            return true;
        }
        if (key == "digest") {
            if (!seen_end)
                return fail("the digest comes after the end");
            if (run.digest)
                return fail("a second digest");
            if (!is_digest(value))
                return fail("the digest is 64 lower-case hex digits, not \"" + shown(value) + "\"");
            run.digest = std::string(value);
            return true;
        }
        // The version and digest lines have returned by now; what is left takes a number as its
        // first value.
        const auto index = number(value);
        if (!index)
            return fail("\"" + shown(value) + "\" is not a whole number of 0 or more");
        if (key == "seed") {
            if (seen_seed)
                return fail("a second seed");
            run.seed = *index;
            seen_seed = true;
        } else if (key == "end") {
            run.presents = *index;
            seen_end = true;
        } else if (key == "query") {
            const std::string_view want = down ? "space-up" : "space-down";
            if (words[2] != want)
                return fail("\"" + shown(words[2]) + "\" where Space's next change is " + std::string(want));
            // One query has one answer, so it can change once at most. With 5 twice, RunPlayer
            // would flip Space down and up again within the same query and the press would be
            // lost.
            if (!run.space_changes.empty() && *index <= run.space_changes.back())
                return fail("query " + std::string(value) + " does not come after query " +
                            std::to_string(run.space_changes.back()));
            run.space_changes.push_back(*index);
            down = !down;
        } else if (key == "wait") {
            if (words[2] != "esc" && words[2] != "close")
                return fail("unknown input \"" + shown(words[2]) + "\" in a wait (esc or close)");
            // Unlike queries, the same wait may come twice, since several inputs can be handled in
            // one wait; RunPlayer hands them over one a pump, in this order.
            if (!run.wait_inputs.empty() && *index < run.wait_inputs.back().wait)
                return fail("wait " + std::string(value) + " comes before wait " +
                            std::to_string(run.wait_inputs.back().wait));
            run.wait_inputs.push_back({*index, words[2] == "close"});
        } else {
            return fail("unknown line \"" + shown(key) + "\" (version, seed, query, wait, end or digest)");
        }
        return true;
    });
    // The callback has already put the reason in *error.
    if (!ok)
        return std::nullopt;
    // A line that is absent fails no check during the walk, so the required ones are tested here.
    // The message names the first one lacking in the order header, seed, version, end; the digest
    // may be left out.
    if (!seen_header || !seen_version || !seen_seed || !seen_end) {
        *error = !seen_header    ? "empty: no run in it"
                 : !seen_seed    ? "no seed line"
                 : !seen_version ? "no version line"
                                 : "no end line: the run is cut short";
        return std::nullopt;
    }
    return run;
}

}  // namespace toeizan
