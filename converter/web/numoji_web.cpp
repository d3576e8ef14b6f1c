// The converter's conversion for the browser page, both ways as in the
// window: the page hands over the input box's text and shows what comes
// back in the output box.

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
    text2 = text2_for(text1);
    return text2.c_str();
}
