#pragma once

#include <memory>
#include <vector>

#include "shell/plugin.h"
#include "tests/support/fake_host.h"

namespace nitrate::testing {

// A fresh plug-in state on a fake host of the given size.
inline std::unique_ptr<Plugin> StartPlugin(int32_t width, int32_t height, uint32_t seed = 4242,
                                           const char* startText = "",
                                           SimdLevel simd = SimdLevel::Reference) {
    ResetHost(width, height);
    auto plugin = std::make_unique<Plugin>();
    PluginInitialize(*plugin, startText, seed, FakeHostServices(), simd);
    return plugin;
}

// A picture with some structure, so that shifts and blends show.
inline std::vector<uint8_t> TestPicture(int32_t width, int32_t height, uint32_t salt = 0) {
    std::vector<uint8_t> picture(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    uint32_t state = 2463534242u ^ salt;
    for (uint8_t& byte : picture) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return picture;
}

}  // namespace nitrate::testing
