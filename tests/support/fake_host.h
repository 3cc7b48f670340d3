#pragma once

#include <cstdint>
#include <vector>

#include "shell/host_calls.h"

namespace nitrate::testing {

struct SpriteRequest {
    int32_t sprite;
    bool operator==(const SpriteRequest&) const = default;
};

struct SpriteDraw {
    int32_t sprite, cell, x, y, opacity;
    bool operator==(const SpriteDraw&) const = default;
};

// What a host reports and records. The host functions have no context
// argument, so one recorder serves the process.
struct FakeHost {
    int32_t width = 640;
    int32_t height = 480;
    int32_t spriteWidth = 16;
    int32_t spriteHeight = 10;
    int32_t spriteCells = 4;
    bool fillSpriteData = true;
    int windowSizeCalls = 0;
    std::vector<SpriteRequest> requests;
    std::vector<SpriteDraw> draws;
};

FakeHost& CurrentHost();
// Resets the recorder to a host with the given screen size.
FakeHost& ResetHost(int32_t width, int32_t height);
HostServices FakeHostServices();

}  // namespace nitrate::testing
