/*
 * Counts ticks and turns them into new or repeated frames.
 */
#include "shell/frame_clock.h"

namespace nitrate {

void CountTick(FrameClock& clock) { clock.pendingTicks.fetch_add(1, std::memory_order_relaxed); }

// One atomic step, so no concurrent tick is lost.
uint32_t TakeTicks(FrameClock& clock) { return clock.pendingTicks.exchange(0, std::memory_order_relaxed); }

bool BeginFrame(FrameClock& clock, RandomSource& source, uint32_t ticks) {
    if (clock.everyDraw == 0 && ticks == 0) {
        ReplayFrame(source);
        return false;
    }
    // Added as unsigned, so INT32_MAX wraps instead of overflowing.
    clock.frameCounter = static_cast<int32_t>(static_cast<uint32_t>(clock.frameCounter) + 1u);
    MarkFrame(source);
    return true;
}

}  // namespace nitrate
