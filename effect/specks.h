#pragma once

#include <cstdint>

#include "effect/count_table.h"
#include "effect/host_calls.h"
#include "effect/random_source.h"
#include "effect/screen.h"

namespace nitrate {

inline constexpr int32_t kEdgeTableEntries = 512;
inline constexpr int32_t kSpeckOpacity = 192;

// Distances from an edge that grow with the square of the index, so specks
// crowd towards the edges.
struct EdgeTable {
    int32_t distance[kEdgeTableEntries] = {};
    int32_t columnRange = 0;  // Kx: column indices are drawn below it
    int32_t rowRange = 0;     // Ky: row indices are drawn below it
};

struct SpeckSprite {
    int32_t sprite = 0;
    int32_t halfWidth = 0;
    int32_t halfHeight = 0;
    int32_t cells = 0;
};

// False when the screen needs more entries than the table has; the table is
// then never written past its end and both ranges stay 0.
bool BuildEdgeTable(EdgeTable& table, int32_t width, int32_t height);

// Asks the host for the sprite's size and cell count. Values the host leaves
// unset read as 0; without the host function the sprite has no cells.
void LoadSpeckSprite(SpeckSprite& sprite, int32_t spriteNumber, GetSpriteDataFn getSpriteData);

// Draws this frame's speck count and has the host draw each speck. A sprite
// without cells draws no specks (the count is still drawn); without
// RenderSprite the draws are made but nothing is shown.
void DrawSpecks(const EdgeTable& table, const SpeckSprite& sprite, const CountTable& counts,
                RandomSource& source, const ScreenGeometry& screen, RenderSpriteFn renderSprite);

}  // namespace nitrate
