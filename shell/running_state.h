#pragma once

#include <cstdint>

#include "effect/random_source.h"
#include "effect/scratches.h"

namespace nitrate {

// What changes from frame to frame while the settings stay: with it, a host
// can go on from any frame it has passed.
struct RunningState {
    RandomSource random;
    int32_t frameCounter = 0;
    Scratches scratches;
};

}  // namespace nitrate
