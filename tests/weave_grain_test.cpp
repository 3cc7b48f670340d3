#include "effect/weave_grain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "effect/frame_plan.h"

namespace nitrate {
namespace {

struct WeaveFixture {
    WeaveTables tables{};
    RandomSource source;
    ScreenGeometry screen;
    int8_t offset[256];  // frame 1's

    WeaveFixture(int32_t width, int32_t height, int32_t grain = 0, int32_t flicker = 0) {
        screen = {width, height};
        BuildAveragingTable(tables);
        Seed(source, 777);
        BuildGrainTable(tables, source, grain);
        SetFlickerWave(tables, flicker);
        FrameOffsetTable(tables, 1, offset);
    }

    // Frame 1's weave with these shifts and grain indices, painted in place
    // as the plug-in's Draw paints it.
    void Paint(const WeaveShifts& shifts, const uint8_t* rowGrain, std::vector<uint8_t>& picture) {
        auto plan = std::make_unique<FramePlan>();
        plan->running = true;
        plan->shifts = shifts;
        if (rowGrain != nullptr) std::copy_n(rowGrain, screen.height, plan->rowGrain);
        std::copy(std::begin(offset), std::end(offset), plan->offset);
        PaintPlanInPlace(*plan, tables, screen, picture.data(), WeaveRow_C, nullptr, nullptr);
    }

    // The weave of a frame at `level`, drawn from the source, then painted.
    WeaveShifts Weave(int32_t level, std::vector<uint8_t>& picture) {
        std::vector<uint8_t> rowGrain(static_cast<size_t>(screen.height));
        const WeaveShifts shifts = PlanWeave(source, level, screen, rowGrain.data());
        Paint(shifts, rowGrain.data(), picture);
        return shifts;
    }
};

// A seed whose first two draws below `level` give the wanted shifts.
uint32_t SeedForShifts(uint32_t level, uint32_t rowShift, uint32_t columnShift) {
    // Stops only on a match, so both shifts must be below `level`; a shift equal to it would loop
    // forever.
    for (uint32_t seed = 1;; ++seed) {
        const uint32_t first = NextState(seed);
        if (first % level == rowShift && NextState(first) % level == columnShift) return seed;
    }
}

TEST(AveragingTable, HalvesRoundsUpAndClamps) {
    WeaveFixture f(8, 8);
    // Covers table indexes 0 to 767, a little past the largest sum a weave can reach, 255 + 255 +
    // 127 = 637.
    for (int32_t sum = -128; sum <= 639; ++sum) {
        const int32_t expected = sum <= 0 ? 0 : sum >= 510 ? 255 : (sum + 1) / 2;
        ASSERT_EQ(f.tables.averaging[sum + 128], expected) << sum;
    }
}

TEST(GrainTable, DrawsWithinTheAmplitudeAndWrapsWideOnes) {
    WeaveTables tables{};
    RandomSource source;
    Seed(source, 5);
    BuildGrainTable(tables, source, 3);
    for (int8_t entry : tables.grain) {
        EXPECT_GE(entry, -6);
        EXPECT_LE(entry, 6);
    }
    RandomSource replay;
    Seed(replay, 5);
    for (int i = 0; i < 256; ++i) {
        // Amplitude 3 gives 4 * 3 + 1 = 13 values, moved down by 6. The replay also pins the
        // order: one draw per entry, from index 0 up.
        EXPECT_EQ(tables.grain[i], static_cast<int8_t>(NextBelow(replay, 13) - 6));
    }
    // Grain 0 is all zero but still makes 256 draws.
    const RandomSource before = source;
    BuildGrainTable(tables, source, 0);
    for (int8_t entry : tables.grain) EXPECT_EQ(entry, 0);
    RandomSource expected = before;
    // A limit of 1 can only give 0, but the state must still step, so that draws made after the
    // table do not depend on the amplitude.
    for (int i = 0; i < 256; ++i) NextBelow(expected, 1);
    EXPECT_EQ(source.state, expected.state);
}

TEST(OffsetTable, FlickerStepFollowsTheLowBitsAndWrapsInEightBits) {
    WeaveTables tables{};
    RandomSource source;
    Seed(source, 5);
    BuildGrainTable(tables, source, 0);
    SetFlickerWave(tables, 64);
    const struct {
        int32_t frame;
        int8_t offset;
    } cases[] = {{1, 64}, {2, -128}, {3, 64}, {8, 0}, {5, -64}, {6, -128}, {-2, -128}, {INT32_MIN + 1, 64}};
    for (auto c : cases) {
        int8_t offset[256];
        FrameOffsetTable(tables, c.frame, offset);
        EXPECT_EQ(offset[0], c.offset) << "frame " << c.frame;
        EXPECT_EQ(offset[255], c.offset) << "frame " << c.frame;
    }
}

TEST(Weave, LevelOneWithoutGrainLeavesThePictureAlone) {
    WeaveFixture f(7, 6);
    std::vector<uint8_t> picture(7 * 6 * 3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 37);
    const auto before = picture;
    f.Weave(1, picture);
    EXPECT_EQ(picture, before);
}

TEST(Weave, RowShiftOneAveragesWithThePixelBelowAndSparesTheLastRow) {
    WeaveFixture f(6, 6);
    f.source.state = SeedForShifts(2, 1, 0);
    std::vector<uint8_t> picture(6 * 6 * 3);
    for (size_t row = 0; row < 6; ++row) {
        std::fill_n(picture.begin() + row * 18, 18, row % 2 == 0 ? 10 : 13);
    }
    const auto before = picture;
    EXPECT_EQ(f.Weave(2, picture), (WeaveShifts{1, 0}));
    for (size_t i = 0; i < 5 * 18; ++i) ASSERT_EQ(picture[i], 12) << i;
    for (size_t i = 5 * 18; i < picture.size(); ++i) ASSERT_EQ(picture[i], before[i]) << i;
}

TEST(Weave, ColumnShiftOfTheWholeWidthOnlyGrainsEveryRow) {
    // Level 7 on a 6-wide screen: a column shift of 6 blends nothing.
    WeaveFixture f(6, 6, 0, 10);  // flicker step 1 adds 10 to every offset
    f.source.state = SeedForShifts(7, 0, 6);
    std::vector<uint8_t> picture(6 * 6 * 3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
    auto expected = picture;
    for (uint8_t& v : expected) v = static_cast<uint8_t>(std::min(v + 5, 255));
    EXPECT_EQ(f.Weave(7, picture), (WeaveShifts{0, 6}));
    EXPECT_EQ(picture, expected);
}

struct BlendCase {
    // Rows alternate between these two, so the last of six rows holds `below`: 200, 60 and offset
    // 100 give 360 / 2 = 180 at the top and 220 / 2 = 110 at the bottom.
    uint8_t own, below;
    int8_t offset;
    uint8_t blended;  // the first rows: half the sum, rounded up, clamped
    uint8_t last;     // the last row, grained only: own + offset / 2, rounded up, clamped
};

class WeaveBlends : public ::testing::TestWithParam<BlendCase> {};

TEST_P(WeaveBlends, HalveTheSumWithTheOffsetAndClamp) {
    const BlendCase& c = GetParam();
    WeaveFixture f(6, 6);
    std::fill(std::begin(f.offset), std::end(f.offset), c.offset);
    std::vector<uint8_t> picture(6 * 6 * 3);
    for (size_t row = 0; row < 6; ++row) {
        std::fill_n(picture.begin() + row * 18, 18, row % 2 == 0 ? c.own : c.below);
    }
    const uint8_t rowGrain[6] = {};
    f.Paint({1, 0}, rowGrain, picture);
    EXPECT_EQ(picture[0], c.blended);
    EXPECT_EQ(picture[17], c.blended);
    EXPECT_EQ(picture[5 * 18], c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Sums, WeaveBlends,
    ::testing::Values(BlendCase{255, 255, 127, 255, 255},  // the largest sum, 637
                      BlendCase{0, 0, -128, 0, 0},         // the smallest, -128
                      BlendCase{10, 13, 0, 12, 13}, BlendCase{0, 1, 0, 1, 1},
                      BlendCase{254, 255, -1, 254, 255}, BlendCase{100, 100, -1, 100, 100},
                      BlendCase{0, 0, 1, 1, 1}, BlendCase{1, 0, -2, 0, 0},
                      BlendCase{255, 255, -128, 191, 191}, BlendCase{200, 60, 100, 180, 110}));

TEST(Weave, EveryRowShiftedOutGrainsFromIndexZero) {
    // A row shift of the whole height (or more, limited to it) blends no row
    // and draws no grain index: pixel p takes offset p mod 256.
    for (uint32_t rowShift : {6u, 7u, 999u}) {
        WeaveFixture f(50, 6, 40);
        f.source.state = SeedForShifts(1000, rowShift, 3);
        RandomSource afterShifts = f.source;
        NextBelow(afterShifts, 1000);
        NextBelow(afterShifts, 1000);
        std::vector<uint8_t> picture(50 * 6 * 3, 128);
        EXPECT_EQ(f.Weave(1000, picture), (WeaveShifts{6, 3}));
        for (size_t pixel = 0; pixel < 50 * 6; ++pixel) {
            const int32_t expected = (257 + f.offset[pixel % 256]) / 2;
            ASSERT_EQ(picture[3 * pixel], expected) << "pixel " << pixel << " shift " << rowShift;
        }
        EXPECT_EQ(f.source.state, afterShifts.state);
    }
}

TEST(Weave, GrainIndexRunsOnAcrossTheRowAndIntoTheLastRows) {
    // Each blended row starts at a fresh index; the last rows continue the
    // index of the row before them, across row ends.
    const int32_t width = 9, height = 7;
    WeaveFixture f(width, height, 40);  // wide grain so every index differs
    const uint32_t seed = SeedForShifts(3, 2, 1);
    f.source.state = seed;
    std::vector<uint8_t> picture(width * height * 3, 128);
    f.Weave(3, picture);

    RandomSource draws;
    Seed(draws, seed);
    NextBelow(draws, 3);
    NextBelow(draws, 3);
    uint32_t grain = 0;
    for (int32_t y = 0; y < height; ++y) {
        if (y < height - 2) grain = NextBelow(draws, 256);
        for (int32_t x = 0; x < width; ++x, grain = (grain + 1) & 255) {
            const int32_t expected = f.tables.averaging[128 + 128 + 128 + f.offset[grain]];
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(picture[(y * width + x) * 3 + c], expected) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(f.source.state, draws.state);
}

TEST(Weave, ShiftsBeyondThePictureAreLimitedToIt) {
    // Level 1000 on a 6 x 6 picture against guard pages elsewhere; here only
    // that the draws stay two per pass plus one per blended row.
    for (uint32_t seed = 1; seed < 200; ++seed) {
        WeaveFixture f(6, 6);
        f.source.state = seed;
        std::vector<uint8_t> picture(6 * 6 * 3, 100);
        f.Weave(1000, picture);
        RandomSource expected;
        Seed(expected, seed);
        const uint32_t rowShift = std::min(NextBelow(expected, 1000), 6u);
        NextBelow(expected, 1000);
        for (uint32_t y = 0; y < 6 - rowShift; ++y) NextBelow(expected, 256);
        ASSERT_EQ(f.source.state, expected.state) << seed;
    }
}

}  // namespace
}  // namespace nitrate
