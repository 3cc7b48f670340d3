#pragma once

#include <cstdint>

#include "effect/random_source.h"
#include "effect/screen.h"
#include "effect/weave_row.h"

namespace nitrate {

inline constexpr int32_t kAveragingLow = -128;   // smallest sum looked up
inline constexpr int32_t kAveragingHigh = 639;   // largest entry of the table
// Offsets repeat every 256 pixels, 3 bytes each. Laid out for several periods
// back to back, a run of up to kOffsetRunPixels can start anywhere in the
// first period and still read its offsets contiguously, so a whole row of a
// usual screen is one call; the padding covers a vector's read past the end.
inline constexpr int32_t kOffsetPeriodBytes = 256 * 3;
inline constexpr int32_t kOffsetRunPixels = 256 * 9;
inline constexpr int32_t kOffsetSpanBytes = kOffsetPeriodBytes + 3 * kOffsetRunPixels + 64;

// The frame's OffsetTable spread to one entry per byte, in the forms the
// row functions read (see WeaveRowOffsets).
struct FrameOffsets {
    int8_t offset[kOffsetSpanBytes];
    int8_t half[kOffsetSpanBytes];
    uint8_t oddMask[kOffsetSpanBytes];
};

struct WeaveTables {
    uint8_t averaging[kAveragingHigh - kAveragingLow + 1];  // entry j at [j + 128]
    int8_t grain[256];
    int32_t flickerWave[8];
    FrameOffsets frame;  // the frame being painted
};

void BuildAveragingTable(WeaveTables& tables);
void BuildGrainTable(WeaveTables& tables, RandomSource& source, int32_t grainAmplitude);
void SetFlickerWave(WeaveTables& tables, int32_t flickerAmplitude);
// A frame's 256 offsets: the grain with the frame's flicker step folded in.
void FrameOffsetTable(const WeaveTables& tables, int32_t frameCounter, int8_t (&offset)[256]);
// Spreads a frame's 256 offsets to the per-byte forms the row functions read.
void SpreadOffsets(const int8_t (&offset)[256], FrameOffsets& frame);
// Copies the first `periodBytes` of each spread table over the rest of its
// `spanBytes`.
void RepeatFirstPeriod(int8_t* offset, int8_t* half, uint8_t* oddMask, int32_t periodBytes, int32_t spanBytes);

// The shifts a frame's weave uses, already limited to the picture.
struct WeaveShifts {
    uint32_t rows = 0;
    uint32_t columns = 0;
    bool operator==(const WeaveShifts&) const = default;
};

// The weave's random draws for a frame: a row and a column shift below
// weaveLevel (>= 1), then a grain index for each row the row shift leaves
// blended (height - rows of them), kept in `rowGrain`. Each pixel is then
// blended with the one the shifts point to below and to the right, with
// grain and flicker; shifts beyond the picture are limited to it.
WeaveShifts PlanWeave(RandomSource& source, int32_t weaveLevel, const ScreenGeometry& screen, uint8_t* rowGrain);

// The grain index of row y's first pixel; each pixel after it takes the
// next (modulo 256). A blended row starts at its own drawn index. The rows
// below them, grain only, run on from where the last blended row ended (a
// row takes `width` indices), or from 0 where every row is shifted out:
// indices run on across row ends, and 32-bit products wrap by whole
// multiples of 256.
inline uint32_t RowGrainIndex(const uint8_t* rowGrain, const WeaveShifts& shifts, const ScreenGeometry& screen,
                              uint32_t y) {
    const uint32_t width = static_cast<uint32_t>(screen.width);
    const uint32_t blendedRows = static_cast<uint32_t>(screen.height) - shifts.rows;
    if (y < blendedRows) return rowGrain[y];
    const uint32_t start = blendedRows > 0 ? rowGrain[blendedRows - 1] + width : 0u;
    return (start + (y - blendedRows) * width) & 255u;
}

// Where a part of the picture's rows lies, for painting the weave of rows
// `first` to `end` (exclusive) with drawn shifts and grain indices: `rows`
// holds those rows one after another, `below` the rows the shift reads from,
// starting with row first + shift (it may lie inside `rows`). The row
// functions read and write nothing at or beyond `rowsEnd` and read nothing
// at or beyond `belowEnd`.
struct WeaveBand {
    int32_t first = 0;
    int32_t end = 0;
    uint8_t* rows = nullptr;
    const uint8_t* rowsEnd = nullptr;
    const uint8_t* below = nullptr;
    const uint8_t* belowEnd = nullptr;
};

// Paints the weave of the band's rows with drawn shifts and grain indices,
// the frame's offsets already spread into `tables`. Rows go through `row`
// (any of the bit-identical twins). Each row reads the rows below it before
// they are reached, so one picture may serve as both `rows` and `below`.
void WeaveRows(const WeaveTables& tables, const WeaveShifts& shifts, const uint8_t* rowGrain,
               const ScreenGeometry& screen, const WeaveBand& band, WeaveRowFn row);

}  // namespace nitrate
