#pragma once

#include <cstdint>

#include "effect/count_table.h"
#include "effect/random_source.h"
#include "effect/scratches.h"
#include "effect/screen.h"
#include "effect/specks.h"
#include "effect/weave_grain.h"
#include "shell/frame_clock.h"
#include "shell/host_binding.h"

namespace nitrate {

// Everything the plug-in keeps between calls. The module holds one instance;
// the tool and the tests make their own.
struct Plugin {
    RandomSource random;
    FrameClock clock;
    ScreenGeometry screen;
    bool screenUsable = false;  // size known, at least 6 x 6, fits the edge table
    HostServices host;
    WeaveRowFn weaveRow = WeaveRow_C;

    int32_t weaveLevel = 0;  // first set-command value plus one; on while > 0
    WeaveTables weave{};
    CountTable scratchCounts;
    CountTable speckCounts;
    SpeckSprite speckSprite;
    Scratches scratches;
    EdgeTable edges;

    // Set while an entry point calls back into the host. A host that calls
    // in again from its callback finds Initialize, Message and Draw doing
    // nothing, so no pass sees its state change under it.
    bool busy = false;
};

// The module seeds from a stack address. On a 64-bit build its low 32 bits
// can in principle all be 0, which would freeze the generator at 0; this
// value stands in then.
inline constexpr uint32_t kSeedForZeroAddress = 0x2545F491u;

inline constexpr int32_t kInitializeResult = 256;
inline constexpr int32_t kMessageResult = 0;
inline constexpr int32_t kTimerResult = 1;

// Starts from a clean state, seeds the generator and learns the screen size
// through host.getWindowSize (if present). A null text reads as empty.
int32_t PluginInitialize(Plugin& plugin, const char* text, uint32_t seed, const HostServices& host,
                         SimdLevel simd);
int32_t PluginMessage(Plugin& plugin, const char* text);
int32_t PluginTimer(Plugin& plugin);
// Changes the picture in place; a null picture is left alone.
void PluginDraw(Plugin& plugin, uint8_t* picture);

// Whether Draw would change the picture now.
bool EffectRunning(const Plugin& plugin);

}  // namespace nitrate
