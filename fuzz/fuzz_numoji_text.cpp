// numoji --text, both ways and in every form: the output differs from the
// input only where a number was converted (with the characters numbers are
// written in taken out of both, the rest is the same bytes), and the text cut
// into pieces anywhere converts as it does whole.
#include "text_mode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Everything a number is written in, either way: digits, their commas and
// points, every numeral numoji writes or reads, 〇 ○ and 「・」.
constexpr std::array<std::string_view, 68> number_characters{
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "０", "１", "２", "３", "４", "５", "６",
    "７", "８", "９", ",",  ".",  "，", "．", "〇", "○",  "零", "一", "二", "三", "四", "五", "六", "七",
    "八", "九", "十", "百", "千", "万", "億", "兆", "壱", "弐", "参", "拾", "萬", "・", "壹", "弌", "貳",
    "弍", "參", "弎", "肆", "伍", "陸", "柒", "漆", "捌", "玖", "什", "佰", "陌", "仟", "阡", "廿", "卅",
};

std::string without_numbers(std::string_view s)
{
    std::string rest;
    while (!s.empty()) {
        bool number = false;
        for (const std::string_view c : number_characters)
            if (!number && s.starts_with(c)) {
                s.remove_prefix(c.size());
                number = true;
            }
        if (!number) {
            rest += s.front();
            s.remove_prefix(1);
        }
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the way, the second how big the pieces are.
    const TextOptions options{(data[0] & 1) != 0, static_cast<Form>((data[0] >> 1) % 4), (data[0] & 8) != 0};
    const std::size_t piece = 1 + data[1] % 16;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    const std::string whole = convert_text(text, options);
    if (without_numbers(whole) != without_numbers(text))
        std::abort();

    TextConverter converter(options);
    std::string pieces;
    for (std::size_t i = 0; i < text.size(); i += piece)
        converter.feed(text.substr(i, piece), pieces);
    converter.finish(pieces);
    if (pieces != whole)
        std::abort();
    return 0;
}
