#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/count_table.h"
#include "effect/frame_plan.h"
#include "effect/random_source.h"
#include "effect/scratches.h"
#include "effect/screen.h"
#include "effect/specks.h"
#include "effect/weave_grain.h"
#include "shell/frame_clock.h"
#include "shell/host_calls.h"
#include "shell/running_state.h"
#include "shell/screen_rule.h"

namespace nitrate {

// Everything the plug-in keeps between calls. The module holds one instance;
// the tool and the tests make their own.
struct Plugin {
    RandomSource random;
    FrameClock clock;
    ScreenGeometry screen;
    bool screenUsable = false;  // in range and covered by the edge table
    HostServices host;
    WeaveRowFn weaveRow = WeaveRow_C;

    int32_t weaveLevel = 0;  // first set-command value plus one; on while > 0
    WeaveTables weave{};
    CountTable scratchCounts;
    CountTable speckCounts;
    SpeckSprite speckSprite;
    Scratches scratches;
    EdgeTable edges;
    // Always 1 in the plug-in; hosts built on the library that scale the
    // look to larger pictures widen the scratches.
    int32_t scratchWidth = 1;
    // The frame a Draw paints: planned, then painted over the host's picture.
    FramePlan plan;

    // Set while an entry point calls back into the host. A host that calls
    // in again from its callback finds Initialize, Message and Draw doing
    // nothing, so no pass sees its state change under it.
    bool busy = false;
};

// The module seeds from where its stack stands: the address's low 32 bits,
// or a fixed stand-in where those would freeze the generator (see
// SeedStandsStill).
inline constexpr uint32_t kStandInSeed = 0x2545F491u;
uint32_t SeedFromAddress(uintptr_t address);

inline constexpr int32_t kInitializeResult = 256;
inline constexpr int32_t kMessageResult = 0;
inline constexpr int32_t kTimerResult = 1;

// The module's entry points, with the host reached through `host`.
// Initialize starts from a clean state, seeds the generator and learns the
// screen size through host.getWindowSize (if present). Null texts read as
// empty; Draw leaves a null picture alone.
int32_t PluginInitialize(Plugin& plugin, const char* text, uint32_t seed, const HostServices& host,
                         SimdLevel simd);
int32_t PluginMessage(Plugin& plugin, const char* text);
int32_t PluginTimer(Plugin& plugin);
void PluginDraw(Plugin& plugin, uint8_t* picture);

// The same start-up and set command for a host built on this library,
// which answers the host calls directly: its screen size at start-up and
// the same sprite for every sprite number.
int32_t PluginInitialize(Plugin& plugin, const char* text, uint32_t seed, ScreenGeometry screen,
                         SimdLevel simd);
int32_t PluginMessage(Plugin& plugin, const char* text, const SpriteData& everySprite);

// A Draw without the picture: the frame's random draws and state changes,
// exactly as a Draw makes them, kept in `plan` for a painter of the host's
// own (PaintPlanInPlace paints it as Draw does). Not running: an empty plan.
void PluginPlanFrame(Plugin& plugin, FramePlan& plan);

RunningState SaveRunningState(const Plugin& plugin);
void RestoreRunningState(Plugin& plugin, const RunningState& state);

// Whether Draw would change the picture now.
bool EffectRunning(const Plugin& plugin);

}  // namespace nitrate
