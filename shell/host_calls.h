#pragma once

#include <cstdint>

// The host's own functions, called back with the C calling convention (the
// caller removes the arguments). Their results are never read.
#if defined(_WIN32) && !defined(_WIN64)
#define NITRATE_HOST_CALL __cdecl
#else
#define NITRATE_HOST_CALL
#endif

namespace nitrate {

using GetWindowSizeFn = void(NITRATE_HOST_CALL*)(int32_t* width, int32_t* height);
using GetSpriteDataFn = void(NITRATE_HOST_CALL*)(int32_t sprite, int32_t* width, int32_t* height,
                                                 int32_t* cells);
using RenderSpriteFn = void(NITRATE_HOST_CALL*)(int32_t sprite, int32_t cell, int32_t x, int32_t y,
                                                int32_t opacity);

// The fifth argument of every RenderSprite call.
inline constexpr int32_t kSpeckOpacity = 192;

// The host's three functions; any of them may be missing (null).
struct HostServices {
    GetSpriteDataFn getSpriteData = nullptr;
    RenderSpriteFn renderSprite = nullptr;
    GetWindowSizeFn getWindowSize = nullptr;  // used once at start-up, then dropped
};

}  // namespace nitrate
