#include "effect/specks.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "tests/support/fake_host.h"

namespace nitrate {
namespace {

using testing::CurrentHost;
using testing::FakeHostServices;
using testing::ResetHost;

TEST(EdgeTable, GrowsWithTheSquareOfTheIndex) {
    EdgeTable table;
    ASSERT_TRUE(BuildEdgeTable(table, 640, 480));
    const int32_t start[] = {0, 0, 0, 1, 1, 2, 2, 3};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(table.distance[k], start[k]) << k;
    EXPECT_EQ(table.distance[62], 240);
    EXPECT_EQ(table.distance[72], 324);
    EXPECT_EQ(table.columnRange, 71);
    EXPECT_EQ(table.rowRange, 61);
    ASSERT_TRUE(BuildEdgeTable(table, 800, 600));
    EXPECT_EQ(table.columnRange, 79);
    EXPECT_EQ(table.rowRange, 69);
    // Taller than wide: the column range follows the height.
    ASSERT_TRUE(BuildEdgeTable(table, 6, 600));
    EXPECT_EQ(table.columnRange, table.rowRange);
}

TEST(EdgeTable, RefusesScreensBeyondItsEnd) {
    EdgeTable table;
    EXPECT_TRUE(BuildEdgeTable(table, 32641, 6));  // T[511] = 16320
    EXPECT_FALSE(BuildEdgeTable(table, 32642, 6));
    EXPECT_FALSE(BuildEdgeTable(table, 6, INT32_MAX));
    EXPECT_EQ(table.columnRange, 0);
    EXPECT_EQ(table.rowRange, 0);
}

struct SpeckRun {
    std::set<int32_t> columns, rows;
};

// Centres of many specks on a screen, with a sprite of the given size.
SpeckRun CentreSpecks(int32_t width, int32_t height, int draws) {
    ResetHost(width, height);
    EdgeTable table;
    BuildEdgeTable(table, width, height);
    SpeckSprite sprite;
    CurrentHost().spriteWidth = 9;  // half width 4
    CurrentHost().spriteHeight = 6;
    CurrentHost().spriteCells = 3;
    LoadSpeckSprite(sprite, 11, FakeHostServices().getSpriteData);
    CountTable eight{};  // an all-zero table always gives 8
    RandomSource source;
    Seed(source, 2024);
    ScreenGeometry screen{width, height, 3 * width};
    SpeckRun run;
    for (int i = 0; i < draws; ++i) {
        DrawSpecks(table, sprite, eight, source, screen, FakeHostServices().renderSprite);
    }
    for (const auto& draw : CurrentHost().draws) {
        EXPECT_EQ(draw.sprite, 11);
        EXPECT_EQ(draw.opacity, 192);
        EXPECT_GE(draw.cell, 0);
        EXPECT_LT(draw.cell, 3);
        run.columns.insert(draw.x + 4);
        run.rows.insert(draw.y + 3);
    }
    EXPECT_EQ(CurrentHost().draws.size(), static_cast<size_t>(8 * draws));
    return run;
}

TEST(DrawSpecks, CrowdTowardsTheEdgesWithGapsFromTheIndexParity) {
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

TEST(DrawSpecks, DrawsInOrderRowColumnCell) {
    ResetHost(640, 480);
    EdgeTable table;
    BuildEdgeTable(table, 640, 480);
    const SpeckSprite sprite{7, 2, 3, 5};
    CountTable eight{};
    RandomSource source;
    Seed(source, 99);
    DrawSpecks(table, sprite, eight, source, {640, 480, 1920}, FakeHostServices().renderSprite);
    RandomSource expected;
    Seed(expected, 99);
    NextBelow(expected, 512);
    for (const auto& draw : CurrentHost().draws) {
        const uint32_t j = NextBelow(expected, 61);
        const int32_t y = (std::popcount(j & 255u) & 1) ? 480 - table.distance[j] : table.distance[j];
        const uint32_t i = NextBelow(expected, 71);
        const int32_t x = (std::popcount(i & 255u) & 1) ? 640 - table.distance[i] : table.distance[i];
        EXPECT_EQ(draw, (testing::SpriteDraw{7, static_cast<int32_t>(NextBelow(expected, 5)), x - 2,
                                             y - 3, 192}));
    }
    EXPECT_EQ(source.state, expected.state);
}

TEST(DrawSpecks, NoCellsOrNoMeanDrawOnlyTheCount) {
    EdgeTable table;
    BuildEdgeTable(table, 640, 480);
    CountTable none;
    BuildCountTable(none, 0);
    CountTable eight{};
    const struct {
        SpeckSprite sprite;
        const CountTable* counts;
    } cases[] = {{{1, 4, 4, 3}, &none}, {{1, 4, 4, 0}, &eight}, {{1, 4, 4, -5}, &eight}};
    for (const auto& c : cases) {
        ResetHost(640, 480);
        RandomSource source;
        Seed(source, 6);
        DrawSpecks(table, c.sprite, *c.counts, source, {640, 480, 1920},
                   FakeHostServices().renderSprite);
        EXPECT_TRUE(CurrentHost().draws.empty());
        EXPECT_EQ(source.state, NextState(6));
    }
}

TEST(LoadSpeckSprite, HalvesAsUnsignedAndReadsUnfilledValuesAsZero) {
    ResetHost(640, 480);
    CurrentHost().spriteWidth = -1;
    CurrentHost().spriteHeight = 7;
    SpeckSprite sprite;
    LoadSpeckSprite(sprite, 3, FakeHostServices().getSpriteData);
    EXPECT_EQ(sprite.halfWidth, INT32_MAX);
    EXPECT_EQ(sprite.halfHeight, 3);
    CurrentHost().fillSpriteData = false;
    LoadSpeckSprite(sprite, 4, FakeHostServices().getSpriteData);
    EXPECT_EQ(sprite.sprite, 4);
    EXPECT_EQ(sprite.halfWidth, 0);
    EXPECT_EQ(sprite.cells, 0);
    LoadSpeckSprite(sprite, 5, nullptr);
    EXPECT_EQ(sprite.cells, 0);
}

}  // namespace
}  // namespace nitrate
