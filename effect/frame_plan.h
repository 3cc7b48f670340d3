#pragma once

#include <cstdint>

#include "effect/scratches.h"
#include "effect/screen.h"
#include "effect/specks.h"
#include "effect/weave_grain.h"

namespace nitrate {

// Everything the random source and the settings decide for one frame, made
// without touching a pixel: painting it onto a picture is then a function
// of the picture and the plan alone. A frame that is not running leaves the
// picture as it is.
struct FramePlan {
    bool running = false;
    bool newFrame = false;
    int8_t offset[256] = {};  // the frame's grain and flicker
    WeaveShifts shifts;
    // The first grain index of each blended row (height - shifts.rows of
    // them); the grain-only rows below run on from the last.
    uint8_t rowGrain[kLargestScreenSide] = {};
    int32_t speckSprite = 0;
    SpeckPlacements specks;
    PaintedScratches scratches;
    int32_t scratchWidth = 1;
    bool operator==(const FramePlan&) const = default;
};

// Paints a plan onto the picture in place, as the plug-in's Draw paints
// the frame it plans: the weave, each speck handed to `drawSpeck`, then the
// scratches. `tables` lends its averaging table and takes the plan's
// offsets.
using SpeckFn = void (*)(void* context, int32_t sprite, const SpeckPlacement& speck);
void PaintPlanInPlace(const FramePlan& plan, WeaveTables& tables, const ScreenGeometry& screen,
                      uint8_t* picture, WeaveRowFn row, SpeckFn drawSpeck, void* context);

}  // namespace nitrate
