#pragma once

#include <cstdint>

#include "effect/weave_grain.h"

namespace nitrate {

// The frame's offsets spread to four bytes a pixel, for weaving RGBA
// pictures: the three colour bytes share their pixel's offset, the fourth
// has none. Laid out for several periods as FrameOffsets is.
inline constexpr int32_t kRgbaOffsetPeriodBytes = 256 * 4;
inline constexpr int32_t kRgbaOffsetSpanBytes = kRgbaOffsetPeriodBytes + 4 * kOffsetRunPixels + 64;

struct RgbaFrameOffsets {
    int8_t offset[kRgbaOffsetSpanBytes];
    int8_t half[kRgbaOffsetSpanBytes];
    uint8_t oddMask[kRgbaOffsetSpanBytes];
};

void SpreadRgbaOffsets(const int8_t (&offset)[256], RgbaFrameOffsets& frame);

// Weaves rows `first` to `end` (exclusive) of the RGBA picture `in` into
// the same rows of `out`, a picture of its own: each pixel's colour bytes as
// WeaveRows makes them from the same rows in RGB, its fourth byte as it was.
// `in` is only read, so any rows may be woven in any order. `averaging` is
// the averaging table as the row functions read it (from -128 to 639).
void WeaveRgbaRows(const uint8_t* averaging, const RgbaFrameOffsets& offsets, const WeaveShifts& shifts,
                   const uint8_t* rowGrain, const ScreenGeometry& screen, int32_t first, int32_t end,
                   const uint8_t* in, uint8_t* out, WeaveRgbaRowFn row);

}  // namespace nitrate
