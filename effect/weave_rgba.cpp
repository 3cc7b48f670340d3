/*
 * Weaves RGBA pictures with the same shifts, row indices and grain order as the RGB weave, but
 * from one picture into another. A frame's 256 offsets are first spread to four bytes a pixel; the
 * rows are then run in pieces through a row function. Since the input stays unchanged, no row
 * depends on another having been painted.
 */
#include "effect/weave_rgba.h"

#include <algorithm>

namespace nitrate {

void SpreadRgbaOffsets(const int8_t (&offset)[256], RgbaFrameOffsets& frame) {
    for (int pixel = 0; pixel < 256; ++pixel) {
        const int32_t o = offset[pixel];
        for (int byte = 4 * pixel; byte < 4 * pixel + 4; ++byte) {
            // Bytes 3, 7, 11 and so on are the fourth bytes; zeros there keep the tables aligned
            // with the pixels.
            const bool colour = byte % 4 != 3;
            frame.offset[byte] = colour ? static_cast<int8_t>(o) : int8_t{0};
            frame.half[byte] = colour ? static_cast<int8_t>((o + 1) >> 1) : int8_t{0};  // floor((o + 1) / 2)
            frame.oddMask[byte] = colour ? static_cast<uint8_t>(o & 1) : uint8_t{0};
        }
    }
    // The copy counts in bytes, so the RGB helper serves here too, with a period of 1024.
    RepeatFirstPeriod(frame.offset, frame.half, frame.oddMask, kRgbaOffsetPeriodBytes, kRgbaOffsetSpanBytes);
}

namespace {

// Runs `row` over `pixels` pixels from grain index `grain`, in pieces whose
// offsets are contiguous in the tables. Returns the next index.
uint32_t BlendRgbaRun(const uint8_t* averaging, const RgbaFrameOffsets& frame, WeaveRgbaRowFn row, uint8_t* out,
                      const uint8_t* own, const uint8_t* shifted, uint32_t grain, size_t pixels) {
    while (pixels > 0) {
        const size_t chunk = std::min<size_t>(pixels, kOffsetRunPixels);
        const size_t start = 4 * size_t{grain};
        // The averaging pointer is passed on as it is, so the caller must already have moved it to
        // the entry for sum 0.
        const WeaveRowOffsets offsets{frame.offset + start, frame.half + start, frame.oddMask + start, averaging};
        row(out, own, shifted, offsets, chunk);
        out += 4 * chunk;
        own += 4 * chunk;
        shifted += 4 * chunk;
        // Indices count pixels, not bytes, so they advance as in the RGB weave.
        grain = (grain + static_cast<uint32_t>(chunk)) & 255u;
        pixels -= chunk;
    }
    return grain;
}

}  // namespace

void WeaveRgbaRows(const uint8_t* averaging, const RgbaFrameOffsets& offsets, const WeaveShifts& shifts,
                   const uint8_t* rowGrain, const ScreenGeometry& screen, int32_t first, int32_t end,
                   const uint8_t* in, uint8_t* out, WeaveRgbaRowFn row) {
    const uint32_t width = static_cast<uint32_t>(screen.width);
    const uint32_t blendedRows = static_cast<uint32_t>(screen.height) - shifts.rows;
    const size_t stride = 4 * size_t{width};
    const size_t blendedPixels = width - shifts.columns;
    for (uint32_t y = static_cast<uint32_t>(first); y < static_cast<uint32_t>(end); ++y) {
        // Both pictures are addressed from their row 0, even when `first` is greater, unlike a
        // WeaveBand, whose pointers start at its own rows.
        const uint8_t* own = in + y * stride;
        uint8_t* line = out + y * stride;
        const uint32_t grain = RowGrainIndex(rowGrain, shifts, screen, y);
        if (y < blendedRows) {
            const uint8_t* below = own + shifts.rows * stride + 4 * size_t{shifts.columns};
            const uint32_t next = BlendRgbaRun(averaging, offsets, row, line, own, below, grain, blendedPixels);
            const size_t rest = 4 * blendedPixels;
            // With width 640 and a column shift of 3, 637 pixels are blended and the last 3, from
            // byte 2548, are paired with themselves.
            BlendRgbaRun(averaging, offsets, row, line + rest, own + rest, own + rest, next, shifts.columns);
        } else {
            BlendRgbaRun(averaging, offsets, row, line, own, own, grain, width);
        }
    }
}

}  // namespace nitrate
