#include "shell/exports.h"

#include <cstdint>

#include "shell/host_binding.h"
#include "shell/plugin.h"

namespace {

// The module's one instance of all state: zero at load, kept until unload.
constinit nitrate::Plugin gPlugin{};

// On a 64-bit build the low 32 bits of a stack address can in principle all
// be 0, which would freeze the generator at 0; this value stands in then.
constexpr uint32_t kSeedForZeroAddress = 0x2545F491u;

}  // namespace

extern "C" {

int32_t NITRATE_ENTRY Initialize(const char* text) {
    // The seed is where this call's stack stands.
    volatile char stackMarker = 0;
    uint32_t seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&stackMarker));
    if (seed == 0) seed = kSeedForZeroAddress;
    return nitrate::PluginInitialize(gPlugin, text, seed, nitrate::BindHostServices(),
                                     nitrate::DetectSimdLevel());
}

int32_t NITRATE_ENTRY Message(const char* text) { return nitrate::PluginMessage(gPlugin, text); }

int32_t NITRATE_ENTRY Timer() { return nitrate::PluginTimer(gPlugin); }

void NITRATE_ENTRY Draw(uint8_t* picture) { nitrate::PluginDraw(gPlugin, picture); }

}
