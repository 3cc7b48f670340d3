// Compiled with -msse2; called only when the CPU has SSE2.
#include <emmintrin.h>

#include "effect/weave_row_tail.h"

namespace nitrate {
namespace {

// floor((a + b + o + 1) / 2) clamped to 0..255 is avg(a, b), less one where
// a + b is odd and o is odd, then saturated by h = floor((o + 1) / 2). The
// subtraction cannot wrap: an odd a + b makes avg(a, b) at least 1.
void WholeVectors(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count) {
    for (size_t k = 0; k < count; k += 16) {
        const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
        const __m128i shifted = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets.oddMask + k));
        const __m128i raise = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets.raise + k));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets.lower + k));
        __m128i mean = _mm_avg_epu8(own, shifted);
        mean = _mm_sub_epi8(mean, _mm_and_si128(_mm_xor_si128(own, shifted), odd));
        mean = _mm_subs_epu8(_mm_adds_epu8(mean, raise), lower);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), mean);
    }
}

}  // namespace

void WeaveRow_SSE2(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count) {
    RunWithTail<16, WholeVectors>(dst, src, offsets, count);
}

}  // namespace nitrate
