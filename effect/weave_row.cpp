/*
 * Holds the byte-by-byte weave of RGB and RGBA rows, and picks the row function for a SIMD level.
 * The C rows look each sum up in the averaging table, which does the halving, rounding and
 * clamping at once. They serve as the fallback for levels without a vector case in the build.
 */
#include "effect/weave_row.h"

namespace nitrate {

void WeaveRow_C(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                size_t /*slack*/) {
    const uint8_t* const averaging = offsets.averaging;
    const int8_t* const offset = offsets.offset;
    // The sum runs from 0 + 0 - 128 to 255 + 255 + 127 = 637, inside the table's -128 to 639. For
    // example 200 + 101 - 4 = 297 gives 149.
    for (size_t k = 0; k < count; ++k) dst[k] = averaging[dst[k] + src[k] + offset[k]];
}

void WeaveRgbaRow_C(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const WeaveRowOffsets& offsets,
                    size_t pixels) {
    const uint8_t* const averaging = offsets.averaging;
    const int8_t* const offset = offsets.offset;
    for (size_t k = 0; k < 4 * pixels; ++k) {
        out[k] = k % 4 == 3 ? own[k] : averaging[own[k] + shifted[k] + offset[k]];
    }
}

WeaveRgbaRowFn WeaveRgbaRowFor(SimdLevel level) {
    switch (level) {
#if defined(NITRATE_X86_SIMD)
        case SimdLevel::Sse2:
            return WeaveRgbaRow_SSE2;
        case SimdLevel::Avx2:
            return WeaveRgbaRow_AVX2;
#endif
#if defined(NITRATE_X86_64_SIMD)
        case SimdLevel::Avx512:
            return WeaveRgbaRow_AVX512;
#endif
#if defined(NITRATE_WASM_SIMD)
        case SimdLevel::Wasm128:
            return WeaveRgbaRow_WASM128;
#endif
        // Also reached by a vector level whose case the build's macros leave out.
        default:
            return WeaveRgbaRow_C;
    }
}

WeaveRowFn WeaveRowFor(SimdLevel level) {
    switch (level) {
#if defined(NITRATE_X86_SIMD)
        case SimdLevel::Sse2:
            return WeaveRow_SSE2;
        case SimdLevel::Avx2:
            return WeaveRow_AVX2;
#endif
#if defined(NITRATE_X86_64_SIMD)
        case SimdLevel::Avx512:
            return WeaveRow_AVX512;
#endif
#if defined(NITRATE_WASM_SIMD)
        case SimdLevel::Wasm128:
            return WeaveRow_WASM128;
#endif
        default:
            return WeaveRow_C;
    }
}

}  // namespace nitrate
