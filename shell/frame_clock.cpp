#include "shell/frame_clock.h"

namespace nitrate {

void CountTick(FrameClock& clock) { clock.pendingTicks.fetch_add(1, std::memory_order_relaxed); }

bool BeginFrame(FrameClock& clock, RandomSource& source) {
    if (clock.everyDraw != 0) CountTick(clock);
    if (clock.pendingTicks.load(std::memory_order_relaxed) == 0) {
        ReplayFrame(source);
        return false;
    }
    clock.frameCounter = static_cast<int32_t>(static_cast<uint32_t>(clock.frameCounter) + 1u);
    MarkFrame(source);
    return true;
}

void EndFrame(FrameClock& clock) { clock.pendingTicks.store(0, std::memory_order_relaxed); }

}  // namespace nitrate
