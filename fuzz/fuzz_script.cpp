// The replay tool's key scripts: any bytes give events in time order under
// 2^31 ms, or a refusal that names a line and holds no control character.
#include "replay/script.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto events = toeizan::parse_script(text, &error);
    if (!events) {
        if (!error.starts_with("line "))
            std::abort();
        for (const char c : error)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                std::abort();
        return 0;
    }
    for (std::size_t i = 0; i < events->size(); ++i) {
        if ((*events)[i].ms > toeizan::max_script_time)
            std::abort();
        if (i > 0 && (*events)[i].ms < (*events)[i - 1].ms)
            std::abort();
    }
    return 0;
}
