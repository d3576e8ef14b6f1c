// numoji's conversion: any text gives numerals made only of the digits and
// units, or a refusal; a number of plain digits below 10^15 always converts.
#include "numerals.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool only_numerals(std::string_view s)
{
    static constexpr std::string_view allowed[] = {"零", "一", "二", "三", "四", "五", "六", "七",
                                                   "八", "九", "十", "百", "千", "万", "億", "兆"};
    while (!s.empty()) {
        bool found = false;
        for (const auto a : allowed) {
            if (s.starts_with(a)) {
                s.remove_prefix(a.size());
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto numerals = to_kanji_numerals(text);
    if (numerals && (numerals->empty() || !only_numerals(*numerals)))
        std::abort();

    // Plain digits, leading zeros aside at most 15 of them, must convert.
    const auto first = text.find_first_not_of('0');
    const std::string_view significant = first == std::string_view::npos ? std::string_view{} : text.substr(first);
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos && significant.size() <= 15 &&
        !numerals)
        std::abort();
    return 0;
}
