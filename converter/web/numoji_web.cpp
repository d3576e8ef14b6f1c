// The converter's conversion for the browser page, both ways as in the
// window: the page hands over the input box's text and shows what comes
// back in the output box. Its 文章 mode hands over running text.

#include "numerals.h"
#include "text_mode.h"

#include <emscripten/emscripten.h>

#include <string>
#include <vector>

namespace {

// Kept between calls: the page reads the result after the call returns.
std::string result;

}  // namespace

// UTF-8 in and out; the result stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* numoji_text2_for(const char* text1)
{
    result = text2_for(text1);
    return result.c_str();
}

// What Text2 says of a paste longer than Text1 takes.
extern "C" EMSCRIPTEN_KEEPALIVE const char* numoji_length_refusal()
{
    return length_refusal.data();
}

// The text with its numbers converted; form is an index into kanji, daiji,
// digits, grouped. The lines where a number of 16 digits or more was left
// follow the text after a NUL, each as decimal digits and a newline.
extern "C" EMSCRIPTEN_KEEPALIVE const char* numoji_convert_text(const char* text, int to_digits, int form)
{
    constexpr Form forms[] = {Form::kanji, Form::daiji, Form::digits, Form::grouped};
    const TextOptions options{to_digits != 0, forms[form >= 0 && form < 4 ? form : 0]};
    std::vector<std::size_t> long_lines;
    result = convert_text(text, options, &long_lines);
    result += '\0';
    for (const std::size_t line : long_lines)
        result += std::to_string(line) + '\n';
    return result.c_str();
}
