#pragma once

#include <cstdint>

#include "effect/count_table.h"
#include "effect/random_source.h"
#include "effect/screen.h"

namespace nitrate {

inline constexpr int32_t kEdgeTableEntries = 512;
inline constexpr int32_t kMostSpecks = 8;
// The largest screen side the table covers: the last entry must reach half
// of every side.
inline constexpr int32_t kLargestScreenSide =
    2 * (((kEdgeTableEntries - 1) * (kEdgeTableEntries - 1) + 8) / 16) + 1;

// Distances from an edge that grow with the square of the index, so specks
// crowd towards the edges.
struct EdgeTable {
    int32_t distance[kEdgeTableEntries] = {};
    int32_t columnRange = 0;  // Kx: column indices are drawn below it
    int32_t rowRange = 0;     // Ky: row indices are drawn below it
};

// What the host reports of a sprite; values it leaves unset stay 0.
struct SpriteData {
    int32_t width = 0;
    int32_t height = 0;
    int32_t cells = 0;
};

struct SpeckSprite {
    int32_t sprite = 0;
    int32_t halfWidth = 0;
    int32_t halfHeight = 0;
    int32_t cells = 0;
};

// Where the host is to draw one speck: a cell of the speck sprite with its
// top-left corner at (x, y).
struct SpeckPlacement {
    int32_t cell = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const SpeckPlacement&) const = default;
};

struct SpeckPlacements {
    int32_t count = 0;
    SpeckPlacement speck[kMostSpecks];
    bool operator==(const SpeckPlacements&) const = default;
};

// False when the screen needs more entries than the table has; the table is
// then never written past its end and both ranges stay 0.
bool BuildEdgeTable(EdgeTable& table, int32_t width, int32_t height);

// The speck sprite from what the host reported for sprite `spriteNumber`;
// the half sizes are unsigned shifts of the reported ones.
void LoadSpeckSprite(SpeckSprite& sprite, int32_t spriteNumber, const SpriteData& reported);

// Draws this frame's speck count and places each speck, in draw order. A
// sprite without cells places none (the count is still drawn).
SpeckPlacements PlaceSpecks(const EdgeTable& table, const SpeckSprite& sprite,
                            const CountTable& counts, RandomSource& source,
                            const ScreenGeometry& screen);

}  // namespace nitrate
