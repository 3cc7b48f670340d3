/*
 * Checks how a mean given in hundredths becomes eight rising thresholds out of 512, and how a
 * single random draw is turned into a count from 0 to 8 by them. The value cases hold built tables
 * to fixed numbers. The sampling cases work the count out again from the same seed, or sample a
 * table that was never built.
 */
#include "effect/count_table.h"

#include <gtest/gtest.h>

#include <array>

namespace nitrate {
namespace {

struct CountTableCase {
    int32_t meanTimes100;
    // A draw from 0 to 511 gives the index of the first threshold above it: at mean 200, draws 0
    // to 16 give 0, 17 to 139 give 1, and 495 to 511 give 4.
    std::array<int32_t, 8> thresholds;
};

class CountTableValues : public ::testing::TestWithParam<CountTableCase> {};

TEST_P(CountTableValues, MatchTheRoundedNormal) {
    CountTable table;
    BuildCountTable(table, GetParam().meanTimes100);
    std::array<int32_t, 8> built;
    std::copy(std::begin(table.threshold), std::end(table.threshold), built.begin());
    EXPECT_EQ(built, GetParam().thresholds);
}

INSTANTIATE_TEST_SUITE_P(
    Means, CountTableValues,
    ::testing::Values(CountTableCase{0, {512, 512, 512, 512, 512, 512, 512, 512}},
                      CountTableCase{25, {432, 512, 512, 512, 512, 512, 512, 512}},
                      CountTableCase{50, {256, 512, 512, 512, 512, 512, 512, 512}},
                      CountTableCase{100, {80, 432, 512, 512, 512, 512, 512, 512}},
                      CountTableCase{150, {33, 256, 479, 512, 512, 512, 512, 512}},
                      CountTableCase{200, {17, 140, 372, 495, 512, 512, 512, 512}},
                      CountTableCase{300, {7, 49, 171, 341, 463, 505, 512, 512}},
                      CountTableCase{500, {3, 13, 43, 105, 201, 311, 407, 469}},
                      CountTableCase{800, {1, 5, 12, 27, 54, 96, 153, 220}},
                      // 0.5 + p is a tiny positive number: always 0.
                      CountTableCase{-50, {512, 512, 512, 512, 512, 512, 512, 512}},
                      // 0.5 + p is negative: always 8.
                      CountTableCase{-51, {0, 0, 0, 0, 0, 0, 0, 0}},
                      CountTableCase{INT32_MIN, {0, 0, 0, 0, 0, 0, 0, 0}}));

TEST(SampleCount, PicksTheFirstThresholdAboveTheDrawWithOneDraw) {
    CountTable table;
    BuildCountTable(table, 800);
    RandomSource source;
    for (uint32_t seed = 1; seed < 3000; seed += 7) {
        Seed(source, seed);
        const int32_t count = SampleCount(table, source);
        // Worked out from the seed, not from `source`, which SampleCount has already moved on.
        const int32_t draw = static_cast<int32_t>(NextState(seed) % 512);
        EXPECT_EQ(source.state, NextState(seed)) << "exactly one draw";
        int32_t expected = 8;
        // Going downwards lets the lowest matching index win; 8 stays when the draw is at or above
        // the last threshold, 220 at this mean.
        for (int32_t i = 7; i >= 0; --i) {
            if (draw < table.threshold[i]) expected = i;
        }
        EXPECT_EQ(count, expected) << "draw " << draw;
    }
}

TEST(SampleCount, AnEmptyTableAlwaysGivesEight) {
    CountTable table;
    RandomSource source;
    Seed(source, 99);
    EXPECT_EQ(SampleCount(table, source), 8);
}

}  // namespace
}  // namespace nitrate
