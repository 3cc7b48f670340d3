#pragma once

#include <cstdint>
#include <functional>

namespace nitrate::frontend {

// How many callers of RunBands may be painting at once in this process:
// the slots a band's work may take, each with a number below this.
int32_t BandSlots();

// Runs `paint(band, slot)` for every band from 0 to count - 1, on at most
// `mostThreads` threads (0: as many as the process has cores), the calling
// one among them. Every caller in the process shares one bounded pool, so
// hosts that run several filter threads do not multiply the workers. Bands
// run at once only on different slots. Without oneTBB all run in turn on
// the calling thread.
void RunBands(int32_t count, int32_t mostThreads, const std::function<void(int32_t band, int32_t slot)>& paint);

}  // namespace nitrate::frontend
