#include "bench/in_place_add.h"

#include "effect/weave_row.h"

#if defined(NITRATE_X86_SIMD)
#include <emmintrin.h>
#endif

namespace nitrate::bench {

#if defined(NITRATE_X86_SIMD)
void InPlaceAdd_AVX2(uint8_t* bytes, size_t count, uint8_t amount);
#endif

void InPlaceAdd(uint8_t* bytes, size_t count, uint8_t amount) {
    size_t k = 0;
#if defined(NITRATE_X86_SIMD)
    static const bool avx2 = CpuSupports(SimdLevel::Avx2);
    if (avx2) return InPlaceAdd_AVX2(bytes, count, amount);
    const __m128i add = _mm_set1_epi8(static_cast<char>(amount));
    for (; k + 16 <= count; k += 16) {
        auto* p = reinterpret_cast<__m128i*>(bytes + k);
        _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
    }
#endif
    for (; k < count; ++k) bytes[k] = static_cast<uint8_t>(bytes[k] + amount < 255 ? bytes[k] + amount : 255);
}

}  // namespace nitrate::bench
