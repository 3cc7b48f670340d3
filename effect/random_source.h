#pragma once

#include <cstdint>

namespace nitrate {

// The one generator behind every random choice of the effect, with a copy of
// its state at the start of the last new frame so a redraw can replay it.
struct RandomSource {
    uint32_t state = 0;
    uint32_t frameStart = 0;
};

void Seed(RandomSource& source, uint32_t seed);

// Advances one step and returns the new state mod n (n >= 1, unsigned).
uint32_t NextBelow(RandomSource& source, uint32_t n);

void MarkFrame(RandomSource& source);
void ReplayFrame(RandomSource& source);

// One step of the generator on its own, for callers that only need the state.
uint32_t NextState(uint32_t state);

// 0 stays 0 for ever and 1630217319 steps to 0: from either seed every draw
// is 0, so the grain stands still and the picture never weaves.
inline constexpr uint32_t kStateBeforeZero = 1630217319u;
constexpr bool SeedStandsStill(uint32_t seed) { return seed == 0 || seed == kStateBeforeZero; }

}  // namespace nitrate
