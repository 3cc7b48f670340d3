#pragma once

#include <cstdint>

#include "effect/random_source.h"

namespace nitrate {

// Cumulative thresholds on the scale 0..512: threshold[i] / 512 is the chance
// that a drawn count is i or less.
struct CountTable {
    int32_t threshold[8] = {};
};

// About twice the standard normal cumulative distribution at x (0 to 2).
double NormalShape(double x);

// meanTimes100 is the wanted mean count in hundredths.
void BuildCountTable(CountTable& table, int32_t meanTimes100);

// A count from 0 to 8; always exactly one draw.
int32_t SampleCount(const CountTable& table, RandomSource& source);

}  // namespace nitrate
