#pragma once

#include <algorithm>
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

// How much a scratch lightens or darkens each colour byte it crosses,
// within 0 to 255.
inline constexpr int32_t kScratchLift = 64;
inline uint8_t Scratched(uint8_t value, bool light) {
    const int32_t v = value;
    return static_cast<uint8_t>(light ? std::min(v + kScratchLift, 255) : std::max(v - kScratchLift, 0));
}

// A frame's scratches: updates the count, then takes every scratch as it
// is painted at its current column, kept in `painted` where given; on a new
// frame each one then moves on by its drift.
void DrawScratches(Scratches& scratches, const CountTable& counts, RandomSource& source,
                   const ScreenGeometry& screen, bool newFrame, PaintedScratches* painted = nullptr);

// Paints the part of a line `lineWidth` pixels wide (1 in the plug-in;
// wider for hosts that scale the look) in rows `first` to `end`
// (exclusive), which lie one after another from `rows`, `pixelBytes` (3 or
// 4) a pixel; a fourth byte is left as it is.
void PaintScratchRows(const PaintedScratch& line, const ScreenGeometry& screen, int32_t lineWidth,
                      int32_t first, int32_t end, uint8_t* rows, int32_t pixelBytes = kBytesPerPixel);

}  // namespace nitrate
