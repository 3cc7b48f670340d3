/*
 * Chooses where a frame's specks go, crowding them towards the screen edges. BuildEdgeTable
 * prepares the distances and index ranges for a screen size, LoadSpeckSprite the sprite's half
 * sizes, and PlaceSpecks combines both with the shared random source. The table must have been
 * built successfully before specks are placed, since its ranges are used as divisors.
 */
#include "effect/specks.h"

#include <algorithm>
#include <bit>

namespace nitrate {

bool BuildEdgeTable(EdgeTable& table, int32_t width, int32_t height) {
    table = EdgeTable{};
    const int32_t halfHeight = height / 2;
    const int32_t halfSide = std::max(width / 2, halfHeight);
    int32_t rowEnd = 0;
    int32_t square = 0;
    for (int32_t k = 1; k < kEdgeTableEntries; ++k) {
        square += 2 * k - 1;  // k * k as a running sum of odd numbers
        table.distance[k] = (square + 8) / 16;
        // For 640x480 the distance first reaches 240 at k = 62 and 320 at k = 72, so rowRange is
        // 61 and columnRange 71.
        if (rowEnd == 0 && table.distance[k] >= halfHeight) rowEnd = k;
        if (table.distance[k] >= halfSide) {
            table.columnRange = k - 1;
            table.rowRange = rowEnd - 1;
            return true;
        }
    }
    return false;
}

void LoadSpeckSprite(SpeckSprite& sprite, int32_t spriteNumber, const SpriteData& reported) {
    sprite.sprite = spriteNumber;
    sprite.halfWidth = static_cast<int32_t>(static_cast<uint32_t>(reported.width) >> 1);
    sprite.halfHeight = static_cast<int32_t>(static_cast<uint32_t>(reported.height) >> 1);
    sprite.cells = reported.cells;
}

namespace {

// The drawn index picks the edge itself: an odd number of 1-bits in its low
// byte measures from the far edge.
int32_t EdgeDistance(const EdgeTable& table, uint32_t index, int32_t side) {
    const int32_t distance = table.distance[index];
    // With side 480, index 6 has two 1-bits and gives 2; index 7 has three and gives 480 - 3 =
    // 477.
    const bool farEdge = (std::popcount(index & 0xFFu) & 1) != 0;
    return farEdge ? side - distance : distance;
}

// Subtracts with wraparound, avoiding undefined signed overflow. Results may be negative: distance
// 2 less half size 8 puts the corner at -6.
int32_t Minus(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

SpeckPlacements PlaceSpecks(const EdgeTable& table, const SpeckSprite& sprite,
                            const CountTable& counts, RandomSource& source,
                            const ScreenGeometry& screen) {
    SpeckPlacements placements;
    const int32_t count = SampleCount(counts, source);
    if (sprite.cells < 1) return placements;
    for (int32_t speck = 0; speck < count; ++speck) {
        // The draws go row, column, cell for each speck, and this order fixes the result for a
        // given seed.
        const uint32_t row = NextBelow(source, static_cast<uint32_t>(table.rowRange));
        const int32_t y = Minus(EdgeDistance(table, row, screen.height), sprite.halfHeight);
        const uint32_t column = NextBelow(source, static_cast<uint32_t>(table.columnRange));
        const int32_t x = Minus(EdgeDistance(table, column, screen.width), sprite.halfWidth);
        const int32_t cell =
            static_cast<int32_t>(NextBelow(source, static_cast<uint32_t>(sprite.cells)));
        placements.speck[placements.count++] = {cell, x, y};
    }
    return placements;
}

}  // namespace nitrate
