/*
 * Keeps scratches alive in a fixed set of slots and paints them as lines. DrawScratches settles
 * the wanted count, which frees or starts slots, then ages and lists each slot in use; an age of 0
 * marks a free one. Painting takes no random draws and changes no slot, so a listed line can be
 * painted band by band.
 */
#include "effect/scratches.h"

#include <algorithm>

namespace nitrate {

namespace {

void FreeOldest(Scratches& scratches) {
    // Among equal ages the highest-numbered slot goes first.
    int oldest = kScratchSlots - 1;
    for (int slot = kScratchSlots - 2; slot >= 0; --slot) {
        if (scratches.slot[slot].age > scratches.slot[oldest].age) oldest = slot;
    }
    scratches.slot[oldest].age = 0;
}

// Each new scratch draws column, drift and kind in that order; another order would change what a
// seed gives. Once the free slots run out, the rest of `wanted` is dropped.
void StartScratches(Scratches& scratches, int32_t wanted, RandomSource& source,
                    const ScreenGeometry& screen) {
    for (int slot = kScratchSlots - 1; slot >= 0 && wanted > 0; --slot) {
        ScratchSlot& scratch = scratches.slot[slot];
        if (scratch.age != 0) continue;
        scratch.age = 1;
        scratch.column = static_cast<int32_t>(NextBelow(source, static_cast<uint32_t>(screen.width)));
        scratch.drift = static_cast<int32_t>(NextBelow(source, 13)) - 6;
        scratch.kind = static_cast<int32_t>(NextBelow(source, 2));
        --wanted;
    }
}

}  // namespace

void UpdateScratchCount(Scratches& scratches, const CountTable& counts, RandomSource& source,
                        const ScreenGeometry& screen) {
    const int32_t count = SampleCount(counts, source);
    const int32_t difference = scratches.target - count;
    scratches.target = count;
    // A target going from 5 to 3 frees two slots; from 3 to 5 it starts two.
    for (int32_t i = 0; i < difference; ++i) FreeOldest(scratches);
    if (difference < 0) StartScratches(scratches, -difference, source, screen);
}

void PaintScratchRows(const PaintedScratch& line, const ScreenGeometry& screen, int32_t lineWidth,
                      int32_t first, int32_t end, uint8_t* rows, int32_t pixelBytes) {
    const int32_t steps = line.drift < 0 ? -line.drift : line.drift;
    const int32_t height = screen.height;
    const int32_t runRows = steps > 0 ? height / steps : height;
    // The first run takes the remainder: height 1082 with drift 5 gives 218 rows, then four runs
    // of 216.
    const int32_t firstRunRows = steps > 0 ? runRows + height % steps : height;
    const int32_t runs = std::max(steps + line.wrapExcess, 1);  // the first run is always drawn
    const int32_t sideways = line.drift < 0 ? -1 : 1;
    const bool light = line.kind == 1;

    // Positions are byte offsets from the band's first row, so nothing points
    // outside it. A wider line runs on to the right, never past the row.
    const ptrdiff_t stride = ptrdiff_t{pixelBytes} * screen.width;
    int32_t x = line.column;
    int32_t runTop = 0;
    for (int32_t run = 0; run < runs && runTop < end; ++run) {
        if (run > 0) x += sideways;
        const int32_t runBottom = runTop + (run == 0 ? firstRunRows : runRows);
        const int32_t pixels = std::min(lineWidth, screen.width - x);
        // Runs above the band have already moved x, so separately painted bands join up.
        for (int32_t y = std::max(runTop, first); y < std::min(runBottom, end); ++y) {
            uint8_t* pixel = rows + (y - first) * stride + pixelBytes * static_cast<ptrdiff_t>(x);
            for (int32_t component = 0; component < pixelBytes * pixels; ++component) {
                // Leaves the alpha of four-byte pixels alone; with three bytes the remainder never
                // reaches 3.
                if (component % pixelBytes == 3) continue;
                pixel[component] = Scratched(pixel[component], light);
            }
        }
        runTop = runBottom;
    }
}

void DrawScratches(Scratches& scratches, const CountTable& counts, RandomSource& source,
                   const ScreenGeometry& screen, bool newFrame, PaintedScratches* painted) {
    UpdateScratchCount(scratches, counts, source, screen);
    if (painted != nullptr) *painted = {};
    for (ScratchSlot& scratch : scratches.slot) {
        if (scratch.age == 0) continue;
        // Added as unsigned because signed overflow is undefined.
        scratch.age = static_cast<int32_t>(static_cast<uint32_t>(scratch.age) + 1u);
        // The part of the move past an edge, 0 or negative, shortens the line.
        int32_t moved = scratch.column + scratch.drift;
        int32_t wrapExcess = 0;
        if (moved < 0) {
            wrapExcess = moved;
            moved += screen.width;
        }
        // At width 1920, column 1918 with drift 5 moves to 1923: the next column is 3 and the
        // excess -3, leaving 5 - 3 = 2 runs, at 1918 and 1919.
        if (moved >= screen.width) {
            moved -= screen.width;
            wrapExcess = -moved;
        }
        if (painted != nullptr) {
            painted->line[painted->count++] = {scratch.column, wrapExcess, scratch.drift, scratch.kind};
        }
        // A redraw ages the slot too, but its column stays put.
        if (newFrame) scratch.column = moved;
    }
}

}  // namespace nitrate
