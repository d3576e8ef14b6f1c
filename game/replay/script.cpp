#include "replay/script.h"

#include <charconv>
#include <limits>
#include <sstream>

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

std::optional<std::vector<InputEvent>> parse_script(std::istream& in, std::string* error)
{
    std::vector<InputEvent> events;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string time, event, extra;
        if (!(words >> time) || time.front() == '#')
            continue;
        words >> event;
        if (words >> extra)
            return fail("unexpected \"" + extra + "\" after the event");
        if (event.empty())
            return fail("no event after the time \"" + time + "\"");

        std::uint64_t ms = 0;
        const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), ms);
        if (ec != std::errc() || end != time.data() + time.size() || ms > std::numeric_limits<std::uint32_t>::max())
            return fail("\"" + time + "\" is not a time in whole milliseconds of 0 or more");
        const auto kind = event_kind(event);
        if (!kind)
            return fail("unknown event \"" + event + "\" (space-down, space-up, esc or close)");
        if (!events.empty() && ms < events.back().ms)
            return fail("time " + time + " comes before the previous line's " + std::to_string(events.back().ms));
        events.push_back({static_cast<std::uint32_t>(ms), *kind});
    }
    return events;
}

}  // namespace toeizan
