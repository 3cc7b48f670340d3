#include "module/exports.h"

#include <cstdint>

#include "module/host_binding.h"
#include "shell/plugin.h"

namespace {

// The module's one instance of all state: zero at load, kept until unload.
constinit nitrate::Plugin gPlugin{};

}  // namespace

extern "C" {

int32_t NITRATE_ENTRY Initialize(const char* text) {
    // The seed is where this call's stack stands.
    volatile char stackMarker = 0;
    const uint32_t seed = nitrate::SeedFromAddress(reinterpret_cast<uintptr_t>(&stackMarker));
    return nitrate::PluginInitialize(gPlugin, text, seed, nitrate::BindHostServices(),
                                     nitrate::DetectSimdLevel());
}

int32_t NITRATE_ENTRY Message(const char* text) { return nitrate::PluginMessage(gPlugin, text); }

int32_t NITRATE_ENTRY Timer() { return nitrate::PluginTimer(gPlugin); }

void NITRATE_ENTRY Draw(uint8_t* picture) { nitrate::PluginDraw(gPlugin, picture); }

}
