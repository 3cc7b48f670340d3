#pragma once

#include <cstdint>

#include "effect/count_table.h"
#include "effect/random_source.h"
#include "effect/screen.h"

namespace nitrate {

struct ScratchSlot {
    int32_t age = 0;     // 0: free; a new scratch starts at 1
    int32_t column = 0;  // where the line starts in the first row
    int32_t drift = 0;   // -6..6 columns per new frame
    int32_t kind = 0;    // 1 light, 0 dark
};

inline constexpr int kScratchSlots = 8;

struct Scratches {
    ScratchSlot slot[kScratchSlots];
    int32_t target = 0;  // count drawn at the last update; slots in use
};

// One scratch line as a frame paints it: from row 0 at `column`, its runs
// shortened by `wrapExcess` (0 or negative) where its move wraps.
struct PaintedScratch {
    int32_t column = 0;
    int32_t wrapExcess = 0;
    int32_t drift = 0;
    int32_t kind = 0;
    bool operator==(const PaintedScratch&) const = default;
};

// The lines of one frame, in the order they are painted.
struct PaintedScratches {
    int32_t count = 0;
    PaintedScratch line[kScratchSlots];
    bool operator==(const PaintedScratches&) const = default;
};

// Draws a new count: frees the oldest scratches or starts new ones to match.
void UpdateScratchCount(Scratches& scratches, const CountTable& counts, RandomSource& source,
                        const ScreenGeometry& screen);

// Updates the count, then paints every scratch at its current column; on a new
// frame each one then moves on by its drift. Lines are `lineWidth` pixels
// wide (1 in the plug-in; wider for hosts that scale the look). Without a
// picture (null) the scratches change as they would, unpainted, and the
// lines are kept in `painted` where given.
void DrawScratches(Scratches& scratches, const CountTable& counts, RandomSource& source,
                   const ScreenGeometry& screen, uint8_t* picture, bool newFrame,
                   int32_t lineWidth = 1, PaintedScratches* painted = nullptr);

// Paints one scratch line starting in row 0 at `column`. Exposed for tests.
void PaintScratch(const ScratchSlot& scratch, int32_t column, int32_t wrapExcess,
                  const ScreenGeometry& screen, uint8_t* picture, int32_t lineWidth = 1);

// Paints the part of a line in rows `first` to `end` (exclusive), which lie
// one after another from `rows`, `pixelBytes` (3 or 4) a pixel; a fourth
// byte is left as it is.
void PaintScratchRows(const PaintedScratch& line, const ScreenGeometry& screen, int32_t lineWidth,
                      int32_t first, int32_t end, uint8_t* rows, int32_t pixelBytes = kBytesPerPixel);

}  // namespace nitrate
