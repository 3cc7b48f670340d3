/*
 * Blends picture rows with the rows a random shift points to, adding grain and flicker through
 * lookup tables. The averaging, grain and flicker tables must be built first. A frame then folds
 * one flicker step into the grain, spreads the result to bytes, draws its shifts and row indices,
 * and paints. Painting draws no random numbers, so it can take the picture in bands.
 */
#include "effect/weave_grain.h"

#include <algorithm>
#include <cstring>

namespace nitrate {

// Two colour bytes plus an offset sum to between -128 and 637, so a lookup needs no range check.
// Halves round up: 5 gives 3, while 511 gives 256 and is held at 255.
void BuildAveragingTable(WeaveTables& tables) {
    for (int32_t sum = kAveragingLow; sum <= kAveragingHigh; ++sum) {
        const int32_t half = sum <= 0 ? 0 : std::min((sum + 1) / 2, 255);
        tables.averaging[sum - kAveragingLow] = static_cast<uint8_t>(half);
    }
}

void BuildGrainTable(WeaveTables& tables, RandomSource& source, int32_t grainAmplitude) {
    const uint32_t amplitude = static_cast<uint32_t>(grainAmplitude);
    const uint32_t bound = 4u * amplitude + 1u;
    for (int8_t& entry : tables.grain) {
        // Amplitude 3 draws 0 to 12 and subtracts 6, giving -6 to 6. The subtraction may wrap as
        // unsigned; the cast brings the sign back, and up to amplitude 63 the values fit the byte.
        entry = static_cast<int8_t>(NextBelow(source, bound) - 2u * amplitude);
    }
}

void SetFlickerWave(WeaveTables& tables, int32_t flickerAmplitude) {
    const uint32_t f = static_cast<uint32_t>(flickerAmplitude);
    // A triangle over eight frames: amplitude 3 gives 0, 3, 6, 3, 0, -3, -6, -3.
    const uint32_t wave[8] = {0, f, 2u * f, f, 0, 0u - f, 0u - 2u * f, 0u - f};
    for (int step = 0; step < 8; ++step) tables.flickerWave[step] = static_cast<int32_t>(wave[step]);
}

void FrameOffsetTable(const WeaveTables& tables, int32_t frameCounter, int8_t (&offset)[256]) {
    // The mask also maps a negative counter to a valid step: -1 takes step 7.
    const uint32_t flicker = static_cast<uint32_t>(tables.flickerWave[frameCounter & 7]);
    for (int i = 0; i < 256; ++i) offset[i] = static_cast<int8_t>(static_cast<uint32_t>(tables.grain[i]) + flicker);
}

void SpreadOffsets(const int8_t (&offset)[256], FrameOffsets& frame) {
    // One period, three bytes per pixel, then copies of it.
    for (int pixel = 0; pixel < 256; ++pixel) {
        const int32_t o = offset[pixel];
        // For -3 this gives -1, with odd bit 1. The AVX2 twin takes the rounded-up mean, drops 1
        // where colour sum and offset are both odd, then adds half: 2 and 3 with offset 3 give 3 -
        // 1 + 2 = 4, the table's entry for 8.
        const int8_t half = static_cast<int8_t>((o + 1) >> 1);  // floor((o + 1) / 2)
        for (int byte = 3 * pixel; byte < 3 * pixel + 3; ++byte) {
            frame.offset[byte] = static_cast<int8_t>(o);
            frame.half[byte] = half;
            frame.oddMask[byte] = static_cast<uint8_t>(o & 1);
        }
    }
    RepeatFirstPeriod(frame.offset, frame.half, frame.oddMask, kOffsetPeriodBytes, kOffsetSpanBytes);
}

void RepeatFirstPeriod(int8_t* offset, int8_t* half, uint8_t* oddMask, int32_t periodBytes, int32_t spanBytes) {
    for (int32_t start = periodBytes; start < spanBytes; start += periodBytes) {
        // The last copy is cut to what the span leaves: 64 bytes for a period of 768 and a span of
        // 7744.
        const size_t bytes = static_cast<size_t>(std::min(periodBytes, spanBytes - start));
        std::memcpy(offset + start, offset, bytes);
        std::memcpy(half + start, half, bytes);
        std::memcpy(oddMask + start, oddMask, bytes);
    }
}

namespace {

// Runs `row` over `pixels` pixels from grain index `grain`, in pieces whose
// offsets are contiguous in the frame's tables. Returns the next index. The
// twins may go on past a piece up to `dstEnd` (reading and writing back)
// and `srcEnd` (reading), whichever leaves less.
uint32_t BlendRun(const WeaveTables& tables, WeaveRowFn row, uint8_t* dst, const uint8_t* src,
                  const uint8_t* dstEnd, const uint8_t* srcEnd, uint32_t grain, size_t pixels) {
    const FrameOffsets& frame = tables.frame;
    while (pixels > 0) {
        // Even from index 255, a full piece of 2304 pixels ends at byte 7677 of the offsets,
        // before the 64 bytes of padding.
        const size_t chunk = std::min<size_t>(pixels, kOffsetRunPixels);
        const size_t start = 3 * size_t{grain};
        const WeaveRowOffsets offsets{frame.offset + start, frame.half + start,
                                      frame.oddMask + start,
                                      tables.averaging - kAveragingLow};
        const size_t bytes = 3 * chunk;
        const size_t dstSlack = static_cast<size_t>(dstEnd - (dst + bytes));
        // Compared first because a negative difference would become a huge size_t.
        const size_t srcSlack = srcEnd > src + bytes ? static_cast<size_t>(srcEnd - (src + bytes)) : 0;
        row(dst, src, offsets, bytes, std::min(dstSlack, srcSlack));
        dst += bytes;
        src += bytes;
        // A full piece is nine periods and leaves the index as it was; 10 pixels from index 250
        // lead to 4.
        grain = (grain + static_cast<uint32_t>(chunk)) & 255u;
        pixels -= chunk;
    }
    return grain;
}

}  // namespace

WeaveShifts PlanWeave(RandomSource& source, int32_t weaveLevel, const ScreenGeometry& screen, uint8_t* rowGrain) {
    const uint32_t level = static_cast<uint32_t>(weaveLevel);
    // The order of draws fixes the picture a given random sequence yields: row shift, column
    // shift, then one index per blended row. A row shift limited to the full height leaves no
    // indices to draw.
    const uint32_t rowShift = NextBelow(source, level);
    const uint32_t columnShift = NextBelow(source, level);
    // The shifts were drawn as they are; only their use is limited to the picture.
    const WeaveShifts shifts{std::min(rowShift, static_cast<uint32_t>(screen.height)),
                             std::min(columnShift, static_cast<uint32_t>(screen.width))};
    const uint32_t blendedRows = static_cast<uint32_t>(screen.height) - shifts.rows;
    for (uint32_t y = 0; y < blendedRows; ++y) rowGrain[y] = static_cast<uint8_t>(NextBelow(source, 256));
    return shifts;
}

void WeaveRows(const WeaveTables& tables, const WeaveShifts& shifts, const uint8_t* rowGrain,
               const ScreenGeometry& screen, const WeaveBand& band, WeaveRowFn row) {
    const uint32_t width = static_cast<uint32_t>(screen.width);
    const uint32_t blendedRows = static_cast<uint32_t>(screen.height) - shifts.rows;
    const size_t stride = RowBytes(screen);
    const size_t blendedPixels = width - shifts.columns;
    uint8_t* line = band.rows;
    // Rows must go from top to bottom: in place, a row painted early would feed its new pixels to
    // the rows above that read it.
    for (uint32_t y = static_cast<uint32_t>(band.first); y < static_cast<uint32_t>(band.end); ++y, line += stride) {
        const uint32_t grain = RowGrainIndex(rowGrain, shifts, screen, y);
        if (y < blendedRows) {
            const uint8_t* below = band.below + (y - static_cast<uint32_t>(band.first)) * stride +
                                   3 * size_t{shifts.columns};
            const uint32_t next = BlendRun(tables, row, line, below, band.rowsEnd, band.belowEnd, grain, blendedPixels);
            uint8_t* rest = line + 3 * blendedPixels;
            // The columns with no pixel to their right are blended with themselves, which leaves
            // only grain and flicker: 100 with offset 5 looks up 205 and gives 103. The index runs
            // on from the blended part.
            BlendRun(tables, row, rest, rest, band.rowsEnd, band.rowsEnd, next, shifts.columns);
        } else {
            BlendRun(tables, row, line, line, band.rowsEnd, band.rowsEnd, grain, width);
        }
    }
}

}  // namespace nitrate
