#pragma once

#include "platform/headless/headless_platform.h"
#include "toeizan.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace toeizan::testing {

// A game window on the headless platform with its stage built: font,
// surfaces, sprite sheet (beside the test program), scene, seeded generator.
struct GameFixture {
    explicit GameFixture(std::uint64_t seed = 1) : platform(seed), form(platform) { form.load_stage(); }

    HeadlessPlatform platform;
    Form1 form;
};

// A test name from a row's description: its letters and digits, '_' for
// the rest.
inline std::string row_name(std::string_view description)
{
    std::string out;
    for (const char c : description)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

}  // namespace toeizan::testing
