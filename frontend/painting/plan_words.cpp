/*
 * Flattens a frame's plan and its finish into one run of 32-bit words that a painter can read
 * without knowing the C++ types. The buffer is sized and zeroed first, then the header, the
 * fixed-size sections and the tables that depend on the picture's size are filled in.
 */
#include "frontend/painting/plan_words.h"

#include "shell/host_calls.h"

namespace nitrate::frontend {

void WritePlanWords(const FramePlan& plan, const FrameFinish& finish, int32_t width, int32_t height,
                    std::vector<int32_t>& words) {
    using namespace plan_word;
    // A negative size counts as zero here, since the cast alone would turn it into a huge length.
    const size_t columns = static_cast<size_t>(width > 0 ? width : 0);
    const size_t rows = static_cast<size_t>(height > 0 ? height : 0);
    // Zeroing everything matters: the sheet's words, unused slots and grain-only rows are not
    // written below, and would otherwise keep the last frame's values.
    words.assign(static_cast<size_t>(kRowGrain) + 2 * rows + columns, 0);
    words[kLayout] = kPlanLayout;
    words[kWidth] = width;
    words[kHeight] = height;
    words[kRunning] = plan.running ? 1 : 0;
    words[kShiftRows] = static_cast<int32_t>(plan.shifts.rows);
    words[kShiftColumns] = static_cast<int32_t>(plan.shifts.columns);
    words[kSpeckCount] = finish.sheet != nullptr ? plan.specks.count : 0;
    words[kScratchCount] = plan.scratches.count;
    words[kScratchWidth] = plan.scratchWidth;
    words[kToneOn] = finish.tone != nullptr ? 1 : 0;
    for (int c = 0; c < 3; ++c) words[static_cast<size_t>(kBend + c)] = finish.tone != nullptr ? finish.tone->bend[c] : 0;
    if (finish.sheet != nullptr) {
        words[kSheetWidth] = finish.sheet->image.width;
        words[kSheetHeight] = finish.sheet->image.height;
        words[kSheetCells] = finish.sheet->cells;
        words[kCellWidth] = finish.sheet->CellWidth();
    }
    words[kOpacity] = nitrate::kSpeckOpacity;
    for (int i = 0; i < 256; ++i) words[static_cast<size_t>(kOffsets + i)] = plan.offset[i];
    // Written even without a sheet; the zero in kSpeckCount then tells the reader to skip them.
    // The count must stay within kMostSpecks, or the entries run into the scratches.
    for (int32_t i = 0; i < plan.specks.count; ++i) {
        const SpeckPlacement& speck = plan.specks.speck[i];
        const size_t at = static_cast<size_t>(kSpecks + 3 * i);
        words[at] = speck.cell;
        words[at + 1] = speck.x;
        words[at + 2] = speck.y;
    }
    for (int32_t i = 0; i < plan.scratches.count; ++i) {
        const PaintedScratch& line = plan.scratches.line[i];
        const size_t at = static_cast<size_t>(kScratches + 4 * i);
        words[at] = line.column;
        words[at + 1] = line.wrapExcess;
        words[at + 2] = line.drift;
        words[at + 3] = line.kind;
    }
    // The comparison keeps the unsigned subtraction from wrapping. With 480 rows and a shift of
    // 12, 468 rows get an index and the last 12 stay 0.
    const size_t blendedRows = plan.running && plan.shifts.rows < rows ? rows - plan.shifts.rows : 0;
    for (size_t y = 0; y < blendedRows; ++y) words[kRowGrain + y] = plan.rowGrain[y];
    const bool vignetted = finish.vignette != nullptr && finish.vignette->on();
    words[kVignetteOn] = vignetted ? 1 : 0;
    // For a 4 x 3 picture the column factors start at kRowGrain + 3 and the row factors at
    // kRowGrain + 7.
    const size_t columnFactors = kRowGrain + rows, rowFactors = columnFactors + columns;
    for (size_t x = 0; x < columns; ++x) {
        // One column table serves the whole picture, so row 0's is taken.
        words[columnFactors + x] = vignetted ? finish.vignette->RowFactors(0).pixelColumn[x] : 256;
    }
    for (size_t y = 0; y < rows; ++y) {
        words[rowFactors + y] = vignetted ? finish.vignette->RowFactors(static_cast<int32_t>(y)).row : 256;
    }
}

std::vector<int32_t> PlanWords(const FramePlan& plan, const FrameFinish& finish, int32_t width, int32_t height) {
    std::vector<int32_t> words;
    WritePlanWords(plan, finish, width, height, words);
    return words;
}

}  // namespace nitrate::frontend
