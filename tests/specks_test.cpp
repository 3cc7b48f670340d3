#include "effect/specks.h"

#include <gtest/gtest.h>

#include <set>

namespace nitrate {
namespace {

struct EdgeCase {
    int32_t width, height;
    int32_t columnRange, rowRange;
};

class EdgeTables : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeTables, CoverHalfTheLargerSideAndHalfTheHeight) {
    const EdgeCase& c = GetParam();
    EdgeTable table;
    ASSERT_TRUE(BuildEdgeTable(table, c.width, c.height));
    EXPECT_EQ(table.columnRange, c.columnRange);
    EXPECT_EQ(table.rowRange, c.rowRange);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, EdgeTables,
    ::testing::Values(EdgeCase{640, 480, 71, 61}, EdgeCase{800, 600, 79, 69},
                      EdgeCase{2560, 1440, 143, 107}, EdgeCase{4096, 64, 180, 22},
                      // Wide and tall enough to draw indices past 255.
                      EdgeCase{9000, 64, 268, 22}, EdgeCase{64, 9000, 268, 268},
                      // Taller than wide: the column range follows the height.
                      EdgeCase{6, 600, 69, 69}, EdgeCase{32641, 6, 510, 6}));

TEST(EdgeTable, GrowsWithTheSquareOfTheIndex) {
    EdgeTable table;
    ASSERT_TRUE(BuildEdgeTable(table, 9000, 64));
    const struct {
        int32_t index, distance;
    } entries[] = {{0, 0},  {1, 0},    {2, 0},    {3, 1},    {4, 1},    {5, 2},    {6, 2},
                   {7, 3},  {62, 240}, {72, 324}, {255, 4064}, {256, 4096}, {257, 4128}, {269, 4523}};
    for (auto e : entries) EXPECT_EQ(table.distance[e.index], e.distance) << e.index;
    EXPECT_EQ(table.distance[270], 0) << "filled only as far as the screen needs";
}

TEST(EdgeTable, RefusesScreensBeyondItsEnd) {
    EdgeTable table;
    EXPECT_TRUE(BuildEdgeTable(table, 32641, 6));  // T[511] = 16320
    EXPECT_EQ(table.distance[511], 16320);
    EXPECT_FALSE(BuildEdgeTable(table, 32642, 6));
    EXPECT_FALSE(BuildEdgeTable(table, 6, INT32_MAX));
    EXPECT_EQ(table.columnRange, 0);
    EXPECT_EQ(table.rowRange, 0);
}

// A table that always gives `count`.
CountTable FixedCount(int32_t count) {
    CountTable table;
    for (int32_t i = 0; i < 8; ++i) table.threshold[i] = i < count ? 0 : 512;
    return table;
}

// A seed from which one speck draws row index `row` and column index `column`
// (the count comes first, then the row, the column and the cell).
uint32_t SeedForIndices(const EdgeTable& table, uint32_t row, uint32_t column) {
    for (uint32_t seed = 1;; ++seed) {
        const uint32_t rowState = NextState(NextState(seed));
        if (rowState % static_cast<uint32_t>(table.rowRange) == row &&
            NextState(rowState) % static_cast<uint32_t>(table.columnRange) == column) {
            return seed;
        }
    }
}

struct PlacementCase {
    int32_t width, height;
    uint32_t row, column;  // the drawn indices
    int32_t x, y;          // where the sprite's corner goes (half sizes 4 and 3)
};

class SpeckPlacementCases : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SpeckPlacementCases, MeasureFromTheEdgeTheLowByteParityPicks) {
    const PlacementCase& c = GetParam();
    EdgeTable table;
    ASSERT_TRUE(BuildEdgeTable(table, c.width, c.height));
    SpeckSprite sprite;
    LoadSpeckSprite(sprite, 11, SpriteData{9, 6, 1});
    RandomSource source;
    Seed(source, SeedForIndices(table, c.row, c.column));
    const SpeckPlacements placed =
        PlaceSpecks(table, sprite, FixedCount(1), source, ScreenGeometry{c.width, c.height});
    ASSERT_EQ(placed.count, 1);
    EXPECT_EQ(placed.speck[0], (SpeckPlacement{0, c.x, c.y}));
}

INSTANTIATE_TEST_SUITE_P(
    Indices, SpeckPlacementCases,
    ::testing::Values(
        // Row 3 has two 1-bits: near edge, T[3] = 1. Column 7 has three: far edge.
        PlacementCase{640, 480, 3, 7, 640 - 3 - 4, 1 - 3},
        // Indices 1 and 2 put the centre one past the last pixel; 0 at 0.
        PlacementCase{640, 480, 1, 0, 0 - 4, 480 - 3}, PlacementCase{640, 480, 0, 2, 640 - 4, 0 - 3},
        PlacementCase{2560, 1440, 106, 142, 1260 - 4, 702 - 3},
        PlacementCase{4096, 64, 21, 179, 4096 - 2003 - 4, 64 - 28 - 3},
        // Past 255 only the low byte counts: 256 is near, 257 far.
        PlacementCase{9000, 64, 5, 256, 4096 - 4, 2 - 3},
        PlacementCase{9000, 64, 5, 257, 9000 - 4128 - 4, 2 - 3},
        PlacementCase{64, 9000, 257, 256, 4096 - 4, 9000 - 4128 - 3},
        PlacementCase{64, 9000, 256, 267, 64 - 4456 - 4, 4096 - 3}));

struct SpeckRun {
    std::set<int32_t> columns, rows;
};

// Centres of many specks on a screen, with a sprite of half size 4 x 3.
SpeckRun CentreSpecks(int32_t width, int32_t height, int frames) {
    EdgeTable table;
    BuildEdgeTable(table, width, height);
    SpeckSprite sprite;
    LoadSpeckSprite(sprite, 11, SpriteData{9, 6, 3});
    RandomSource source;
    Seed(source, 2024);
    SpeckRun run;
    for (int i = 0; i < frames; ++i) {
        const SpeckPlacements placed =
            PlaceSpecks(table, sprite, FixedCount(8), source, ScreenGeometry{width, height});
        EXPECT_EQ(placed.count, 8);
        for (int32_t speck = 0; speck < placed.count; ++speck) {
            const SpeckPlacement& p = placed.speck[speck];
            EXPECT_GE(p.cell, 0);
            EXPECT_LT(p.cell, 3);
            run.columns.insert(p.x + 4);
            run.rows.insert(p.y + 3);
        }
    }
    return run;
}

TEST(PlaceSpecks, CrowdTowardsTheEdgesWithGapsFromTheIndexParity) {
    const SpeckRun run = CentreSpecks(640, 480, 3000);
    EXPECT_EQ(*run.columns.begin(), 0);
    EXPECT_EQ(*run.columns.rbegin(), 640);  // indices 1 and 2: one past the last pixel
    EXPECT_EQ(*run.rows.rbegin(), 480);
    for (int32_t x : run.columns) EXPECT_TRUE(x <= 289 || x >= 640 - 306) << x;
    for (int32_t y : run.rows) EXPECT_TRUE(y <= 225 || y >= 480 - 218) << y;
    EXPECT_TRUE(run.columns.count(289) && run.columns.count(640 - 306));
    EXPECT_TRUE(run.rows.count(225) && run.rows.count(480 - 218));

    const SpeckRun wide = CentreSpecks(800, 600, 3000);
    for (int32_t x : wide.columns) EXPECT_TRUE(x < 381 || x > 438) << x;
    for (int32_t y : wide.rows) EXPECT_TRUE(y < 290 || y > 318) << y;
}

TEST(PlaceSpecks, NoCellsOrNoMeanDrawOnlyTheCount) {
    EdgeTable table;
    BuildEdgeTable(table, 640, 480);
    CountTable none;
    BuildCountTable(none, 0);
    const CountTable eight = FixedCount(8);
    const struct {
        SpeckSprite sprite;
        const CountTable* counts;
    } cases[] = {{{1, 4, 4, 3}, &none}, {{1, 4, 4, 0}, &eight}, {{1, 4, 4, -5}, &eight}};
    for (const auto& c : cases) {
        RandomSource source;
        Seed(source, 6);
        const SpeckPlacements placed = PlaceSpecks(table, c.sprite, *c.counts, source, {640, 480});
        EXPECT_EQ(placed.count, 0);
        EXPECT_EQ(source.state, NextState(6));
    }
}

TEST(LoadSpeckSprite, HalvesAsUnsigned) {
    SpeckSprite sprite;
    LoadSpeckSprite(sprite, 3, SpriteData{-1, 7, 2});
    EXPECT_EQ(sprite.sprite, 3);
    EXPECT_EQ(sprite.halfWidth, INT32_MAX);
    EXPECT_EQ(sprite.halfHeight, 3);
    EXPECT_EQ(sprite.cells, 2);
}

}  // namespace
}  // namespace nitrate
