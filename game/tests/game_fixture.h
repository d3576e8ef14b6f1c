#pragma once

#include "platform/headless/headless_platform.h"
#include "toeizan.h"

#include <cstdint>
#include <memory>

namespace toeizan::testing {

// A game window on the headless platform with its stage built: font,
// surfaces, sprite sheet (beside the test program), scene, seeded generator.
struct GameFixture {
    explicit GameFixture(std::uint64_t seed = 1) : platform(seed), form(platform) { form.load_stage(); }

    HeadlessPlatform platform;
    Form1 form;
};

}  // namespace toeizan::testing
