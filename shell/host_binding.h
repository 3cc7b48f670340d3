#pragma once

#include "shell/host_calls.h"

namespace nitrate {

// The host's three functions; any of them may be missing (null).
struct HostServices {
    GetSpriteDataFn getSpriteData = nullptr;
    RenderSpriteFn renderSprite = nullptr;
    GetWindowSizeFn getWindowSize = nullptr;  // used once at start-up, then dropped
};

// Looks a function up by name among the exports of the host's main program.
// One implementation per platform; null when the name is missing.
void* FindHostFunction(const char* name);

// Binds the three functions in the order the host expects to be asked.
HostServices BindHostServices();

}  // namespace nitrate
