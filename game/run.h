#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toeizan {

// A run as the game saw it, in the terms that decide its pictures: the
// seed, the query at which each answer to "is Space down?" changed, and
// the wait in whose pump each Esc or close was handled. The clock only ends
// waits, so no time is kept: a playback feeds the same answers at the same
// queries and the same keys in the same waits, and shows the same pictures.
struct RunRecord {
    struct WaitInput {
        std::uint64_t wait;  // index of the wait, from 0
        bool close;          // the close box; otherwise Esc
        bool operator==(const WaitInput&) const = default;
    };

    std::string version;  // the game's release that made it
    std::uint64_t seed = 0;
    // Queries (from 0) whose answer differs from the one before; the first
    // answer before any change is "up", so these alternate down, up, ...
    std::vector<std::uint64_t> space_changes;
    std::vector<WaitInput> wait_inputs;  // in order of their waits
    std::uint64_t presents = 0;          // the run ends after this many pictures
    // SHA-256 of every picture presented (FrameDigest), when known.
    std::optional<std::string> digest;

    bool operator==(const RunRecord&) const = default;
};

// The release this build is, as CHANGELOG.md names it.
std::string_view game_version();

// The record as a replay script: a header line, then a keyword and its
// values a line.
std::string format_run(const RunRecord& run);

// Whether a script's first line that is neither blank nor a comment is the
// header of a run (and not a line of a timed key script).
bool is_run_text(std::string_view text);

// Reads what format_run writes; on a malformed line returns nothing and
// says which line and why in *error.
std::optional<RunRecord> parse_run(std::string_view text, std::string* error);

}  // namespace toeizan
