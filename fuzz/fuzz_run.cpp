// A run's script: any bytes give a run that writes back as itself, or a
// refusal that holds no control character.
#include "run.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto run = toeizan::parse_run(text, &error);
    if (!run) {
        if (error.empty())
            std::abort();
        for (const char c : error)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                std::abort();
        return 0;
    }
    std::string again_error;
    const auto again = toeizan::parse_run(toeizan::format_run(*run), &again_error);
    if (!again || !(*again == *run))
        std::abort();
    return 0;
}
