#pragma once

#include <atomic>
#include <cstdint>

#include "effect/random_source.h"

namespace nitrate {

struct FrameClock {
    int32_t everyDraw = 0;  // non-zero: every Draw counts as a tick
    // Since the last Draw began. A host may tick from its timer thread while
    // Draw runs on another, so the count is atomic; ordering is not needed,
    // as nothing else is handed over with a tick.
    std::atomic<uint32_t> pendingTicks = 0;
    int32_t frameCounter = 0;  // raised for every new frame
};

void CountTick(FrameClock& clock);

// Takes the ticks that came since the last Draw, as a Draw begins, also
// while the effect is off: a tick that comes while a Draw runs (from
// another thread, or from a host function the plug-in calls) counts for
// the next one. For a host that calls one entry point at a time this is the
// same as dropping the ticks at the end of every Draw.
uint32_t TakeTicks(FrameClock& clock);

// Decides whether this Draw shows a new frame, from the ticks it took (and
// the every-draw flag). A new frame raises the counter and marks the random
// state; a repeated one rewinds it to that mark, so it makes the same random
// choices as the last new frame.
bool BeginFrame(FrameClock& clock, RandomSource& source, uint32_t ticks);

}  // namespace nitrate
