#include "effect/random_source.h"

namespace nitrate {

void Seed(RandomSource& source, uint32_t seed) {
    source.state = seed;
    source.frameStart = seed;
}

uint32_t NextState(uint32_t state) {
    const uint32_t quotient = state / 32783u;
    const uint32_t remainder = state % 32783u;
    // A negative difference is kept as its two's-complement pattern; unlike the
    // textbook form of this step, no modulus is added back.
    return 49727u * remainder - 17078u * quotient;
}

uint32_t NextBelow(RandomSource& source, uint32_t n) {
    source.state = NextState(source.state);
    return source.state % n;
}

void MarkFrame(RandomSource& source) { source.frameStart = source.state; }

void ReplayFrame(RandomSource& source) { source.state = source.frameStart; }

}  // namespace nitrate
