#pragma once

#include <atomic>
#include <cstdint>

#include "effect/random_source.h"

namespace nitrate {

struct FrameClock {
    int32_t everyDraw = 0;  // non-zero: every Draw counts as a tick
    // Since the last Draw. A host may tick from its timer thread while Draw
    // runs on another, so the count is atomic; ordering is not needed, as
    // nothing else is handed over with a tick.
    std::atomic<uint32_t> pendingTicks = 0;
    int32_t frameCounter = 0;  // raised for every new frame
};

void CountTick(FrameClock& clock);

// Decides whether this Draw shows a new frame. A new frame raises the counter
// and marks the random state; a repeated one rewinds it to that mark, so it
// makes the same random choices as the last new frame.
bool BeginFrame(FrameClock& clock, RandomSource& source);

// Ticks are dropped at the end of every Draw, also while the effect is off.
void EndFrame(FrameClock& clock);

}  // namespace nitrate
