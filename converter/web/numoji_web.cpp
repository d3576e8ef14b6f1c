// The converter's conversion for the browser page: the page hands over the
// input box's text and shows what comes back in the output box.

#include "numerals.h"

#include <emscripten/emscripten.h>

#include <string>

namespace {

// Kept between calls: the page reads the result after the call returns.
std::string text2;

}  // namespace

// UTF-8 in and out; the result stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* numoji_text2_for(const char* text1)
{
    const std::optional<std::string> numerals = to_kanji_numerals(text1);
    text2 = numerals ? *numerals : std::string(refusal_text);
    return text2.c_str();
}
