#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

// numoji without its window: each argument, or each line of standard input,
// converted the other way round (digits to kanji numerals, kanji numerals
// to digits), one output line each. Args are the arguments after the
// program's name. Gives the exit status, or std::nullopt when the command
// line asks for the window: no argument but Qt's own options, and a display
// to open it on.
std::optional<int> run_command_line(std::span<const std::string_view> args, bool has_display, bool input_is_terminal,
                                    std::istream& in, std::ostream& out, std::ostream& err);
