#pragma once

// The AVX-512 twins as the tests build them a second time, on portable
// intrinsics (see avx512_on_simde.h), where NITRATE_HAVE_PORTABLE_AVX512:
// the same code as the native twins, run on any CPU.
#if defined(NITRATE_HAVE_PORTABLE_AVX512)

#include "effect/weave_row.h"
#include "frontend/painting/pixel_passes.h"

namespace nitrate {
void WeaveRow_AVX512_Portable(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                              size_t slack);
void WeaveRgbaRow_AVX512_Portable(uint8_t* out, const uint8_t* own, const uint8_t* shifted,
                                  const WeaveRowOffsets& offsets, size_t pixels);
}  // namespace nitrate

namespace nitrate::frontend {
extern const PixelPasses kPixelPassesAvx512_Portable;
}  // namespace nitrate::frontend

#endif
