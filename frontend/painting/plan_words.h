#pragma once

#include <cstdint>
#include <vector>

#include "effect/frame_plan.h"
#include "frontend/painting/band_painter.h"

namespace nitrate::frontend {

// A frame's plan and what our hosts add when painting it, as one flat run
// of 32-bit words, for a painter outside this code (the GPU painter of
// webgl/painter.js reads the same layout): a header of kHeaderWords,
// then the sections at the word offsets below, then the per-row and
// per-column tables, whose places follow from the picture's size.
namespace plan_word {
inline constexpr int32_t kLayout = 0;  // kPlanLayout, so a reader can tell a layout it does not know
inline constexpr int32_t kWidth = 1;
inline constexpr int32_t kHeight = 2;
inline constexpr int32_t kRunning = 3;
inline constexpr int32_t kShiftRows = 4;
inline constexpr int32_t kShiftColumns = 5;
inline constexpr int32_t kSpeckCount = 6;
inline constexpr int32_t kScratchCount = 7;
inline constexpr int32_t kScratchWidth = 8;
inline constexpr int32_t kToneOn = 9;
inline constexpr int32_t kBend = 10;  // three words: red, green, blue
inline constexpr int32_t kVignetteOn = 13;
inline constexpr int32_t kSheetWidth = 14;
inline constexpr int32_t kSheetHeight = 15;
inline constexpr int32_t kSheetCells = 16;
inline constexpr int32_t kCellWidth = 17;
inline constexpr int32_t kOpacity = 18;  // the specks' opacity, out of 255
inline constexpr int32_t kHeaderWords = 32;
inline constexpr int32_t kOffsets = kHeaderWords;       // 256 grain-and-flicker offsets
inline constexpr int32_t kSpecks = kOffsets + 256;      // kMostSpecks of cell, x, y
inline constexpr int32_t kScratches = kSpecks + 3 * kMostSpecks;  // kScratchSlots of column, wrap excess, drift, kind
// Then `height` words of each blended row's first grain index (0 for the
// grain-only rows), `width` of the vignette's column factors and `height`
// of its row factors (256 each without a vignette).
inline constexpr int32_t kRowGrain = kScratches + 4 * kScratchSlots;
}  // namespace plan_word

inline constexpr int32_t kPlanLayout = 1;

// The words for `plan` on a width x height picture, written into `words`,
// which keeps its storage from frame to frame where the size stays.
void WritePlanWords(const FramePlan& plan, const FrameFinish& finish, int32_t width, int32_t height,
                    std::vector<int32_t>& words);
std::vector<int32_t> PlanWords(const FramePlan& plan, const FrameFinish& finish, int32_t width, int32_t height);

}  // namespace nitrate::frontend
