// The converter's conversion for the browser page, both ways as in the
// window: the page hands over the input box's text and shows what comes
// back in the output box. Its 文章 mode hands over running text.

#include "numerals.h"
#include "text_mode.h"

#include <emscripten/emscripten.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Kept between calls: the page reads the result after the call returns.
std::string result;
std::string long_number_lines;

}  // namespace

// UTF-8 in, length bytes (a NUL pasted is text, not its end), and out; the
// result stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* numoji_text2_for(const char* text1, int length)
{
    result = text2_for(std::string_view(text1, static_cast<std::size_t>(length)));
    return result.c_str();
}

// The last result's length in bytes: a text copied may hold NULs.
extern "C" EMSCRIPTEN_KEEPALIVE int numoji_result_length()
{
    return static_cast<int>(result.size());
}

// What Text2 says of a paste longer than Text1 takes.
extern "C" EMSCRIPTEN_KEEPALIVE const char* numoji_length_refusal()
{
    return length_refusal.data();
}

// The text, length bytes, with its numbers converted; form is an index into
// kanji, daiji, digits, grouped.
extern "C" EMSCRIPTEN_KEEPALIVE const char* numoji_convert_text(const char* text, int length, int to_digits, int form)
{
    constexpr Form forms[] = {Form::kanji, Form::daiji, Form::digits, Form::grouped};
    const TextOptions options{to_digits != 0, forms[form >= 0 && form < 4 ? form : 0]};
    std::vector<std::size_t> long_lines;
    result = convert_text(std::string_view(text, static_cast<std::size_t>(length)), options, &long_lines);
    long_number_lines.clear();
    for (const std::size_t line : long_lines)
        long_number_lines += std::to_string(line) + '\n';
    return result.c_str();
}

// The lines of the last text where a number of 16 digits or more was left,
// each as decimal digits and a newline.
extern "C" EMSCRIPTEN_KEEPALIVE const char* numoji_long_number_lines()
{
    return long_number_lines.c_str();
}
