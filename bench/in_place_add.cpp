#include "bench/in_place_add.h"

#include "effect/weave_row.h"

namespace nitrate::bench {

#if defined(NITRATE_X86_SIMD)
void InPlaceAdd_SSE2(uint8_t* bytes, size_t count, uint8_t amount);
void InPlaceAdd_AVX2(uint8_t* bytes, size_t count, uint8_t amount);
#endif

void InPlaceAdd(uint8_t* bytes, size_t count, uint8_t amount) {
#if defined(NITRATE_X86_SIMD)
    static const bool avx2 = CpuSupports(SimdLevel::Avx2);
    static const bool sse2 = CpuSupports(SimdLevel::Sse2);
    if (avx2) return InPlaceAdd_AVX2(bytes, count, amount);
    if (sse2) return InPlaceAdd_SSE2(bytes, count, amount);
#endif
    for (size_t k = 0; k < count; ++k) bytes[k] = static_cast<uint8_t>(bytes[k] + amount < 255 ? bytes[k] + amount : 255);
}

}  // namespace nitrate::bench
