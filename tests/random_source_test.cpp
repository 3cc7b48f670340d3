/*
 * Checks that the draws follow from the 32-bit state alone: a seed sets it, each draw steps it
 * once and reduces the new state modulo the bound, and a mark lets a replay return to an earlier
 * state.
 */
#include "effect/random_source.h"

#include <gtest/gtest.h>

namespace nitrate {
namespace {

TEST(RandomSource, StepsFromOneKeepNegativeDifferencesAsBitPatterns) {
    RandomSource source;
    Seed(source, 1);
    // The last two states are above 2147483647, so they would be negative as int32_t; the
    // comparison has to stay unsigned.
    const uint32_t expected[] = {49727u, 842557210u, 3922033347u, 2568037681u};
    for (uint32_t state : expected) {
        NextBelow(source, 0xFFFFFFFFu);
        EXPECT_EQ(source.state, state);
    }
}

TEST(RandomSource, NextBelowReturnsTheNewStateModN) {
    RandomSource source;
    Seed(source, 1);
    EXPECT_EQ(NextBelow(source, 1000), 49727u % 1000);
    EXPECT_EQ(NextBelow(source, 1), 0u);
    EXPECT_EQ(source.state, 842557210u) << "NextBelow(1) still advances";
}

TEST(RandomSource, ZeroStateStaysZero) {
    RandomSource source;
    Seed(source, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(NextBelow(source, 77), 0u);
    EXPECT_EQ(source.state, 0u);
}

TEST(RandomSource, ReplayRepeatsTheDrawsSinceTheMark) {
    RandomSource source;
    Seed(source, 12345);
    // This draw moves the state off the seed, so a replay that went back to the seed would fail.
    NextBelow(source, 9);
    MarkFrame(source);
    const uint32_t first[] = {NextBelow(source, 100), NextBelow(source, 7), NextBelow(source, 512)};
    ReplayFrame(source);
    const uint32_t again[] = {NextBelow(source, 100), NextBelow(source, 7), NextBelow(source, 512)};
    EXPECT_EQ(std::vector(std::begin(first), std::end(first)),
              std::vector(std::begin(again), std::end(again)));
}

}  // namespace
}  // namespace nitrate
