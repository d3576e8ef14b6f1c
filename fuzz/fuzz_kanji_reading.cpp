// numoji's reading of kanji numerals: any text gives a number below 10^15
// that numoji writes back and reads again as itself, or a one-line reason.
#include "numerals.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NumberReading reading = from_kanji_numerals(text);
    if (!reading.value) {
        if (reading.refusal.empty() || reading.refusal.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    if (!reading.refusal.empty() || *reading.value >= 1'000'000'000'000'000)
        std::abort();

    const auto kanji = to_kanji_numerals(std::to_string(*reading.value));
    if (!kanji || from_kanji_numerals(*kanji).value != reading.value)
        std::abort();
    return 0;
}
