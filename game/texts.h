#pragma once

#include <array>
#include <string_view>

// Every text the game writes, in one place: change a text here. The font is
// checked against the whole list at start-up, so that a face missing any
// glyph of the game is refused before the window opens.
namespace toeizan::texts {

// The title screen.
inline constexpr std::string_view title = "=灯影斬=";
inline constexpr std::string_view menu_start = "<}出陣 ─ 空白鍵{>";
inline constexpr std::string_view menu_quit = "<}退陣 ─ 逃亡鍵{>";
// "本日の最高記録 ─ 第" + the best night + "夜"
inline constexpr std::string_view best_night = "本日の最高記録 ─ 第";

// The night screen: "第" + night + "夜", then the attempt line
// "- " + attempt + "回目（一晩" + 三 + "回） -".
inline constexpr std::string_view night_open = "第";
inline constexpr std::string_view night_close = "夜";
inline constexpr std::string_view attempt_open = "- ";
inline constexpr std::string_view attempt_middle = "回目（一晩";
inline constexpr std::string_view attempt_close = "回） -";
inline constexpr std::string_view prompt_first = "「心の準備は良いか。";
inline constexpr std::string_view prompt_second = "ならば、空白鍵を押すのじゃ。」";

// The result panel. The verdicts and comments are stored as the game's
// origin stored them and looked up by character position: the verdict is
// two characters from 1 (failure) or 3 (success), the comment fourteen from 1
// (success) or 15 (failure).
inline constexpr std::string_view verdicts = "失敗成功";
inline constexpr std::string_view comments = "「中々、良い筋をしておる。」「日々、精進じゃ。」";
inline constexpr std::string_view press_space = "空白鍵を押すがよい。";

// The farewell after Esc.
inline constexpr std::string_view farewell_warning = "実際に刀を振り回してはいけません。";
inline constexpr std::string_view farewell = "「では、また会う日まで。」";

// The kanji numerals the counts are written in.
inline constexpr std::string_view numerals = "零一二三四五六七八九十百千";

// What a face must be able to show.
inline constexpr std::array all{
    title,        menu_start,     menu_quit,        best_night,   night_close,   night_open,
    attempt_open, attempt_middle, attempt_close,    prompt_first, prompt_second, verdicts,
    comments,     press_space,    farewell_warning, farewell,     numerals,
};

}  // namespace toeizan::texts
