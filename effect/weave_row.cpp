#include "effect/weave_row.h"

namespace nitrate {

void WeaveRow_C(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                size_t /*slack*/) {
    const uint8_t* const averaging = offsets.averaging;
    const int8_t* const offset = offsets.offset;
    for (size_t k = 0; k < count; ++k) dst[k] = averaging[dst[k] + src[k] + offset[k]];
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
