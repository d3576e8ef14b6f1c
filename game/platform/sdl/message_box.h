#pragma once

#include <string>

namespace toeizan {

// The English words of a message whose phrases come in pairs,
// "日本語 / English", for a box that has no Japanese glyphs to draw.
std::string english_half(const std::string& message);

// Shows an error and waits until the user closes it: zenity's box where
// zenity is installed, else one drawn here with a Japanese face found through
// fontconfig (the English half alone when there is none). The box goes with
// the process, however it ends. Needs SDL's video running.
void show_error_box(const char* caption, const std::string& message);

}  // namespace toeizan
