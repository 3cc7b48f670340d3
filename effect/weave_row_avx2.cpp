// Compiled with -mavx2; called only when the CPU has AVX2.
#include <immintrin.h>

#include "effect/weave_row_tail.h"

namespace nitrate {
namespace {

// The same lane arithmetic as the SSE2 twin, 32 bytes at a time.
void WholeVectors(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count) {
    for (size_t k = 0; k < count; k += 32) {
        const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + k));
        const __m256i shifted = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k));
        const __m256i odd =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets.oddMask + k));
        const __m256i raise = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets.raise + k));
        const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets.lower + k));
        __m256i mean = _mm256_avg_epu8(own, shifted);
        mean = _mm256_sub_epi8(mean, _mm256_and_si256(_mm256_xor_si256(own, shifted), odd));
        mean = _mm256_subs_epu8(_mm256_adds_epu8(mean, raise), lower);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), mean);
    }
}

}  // namespace

void WeaveRow_AVX2(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count) {
    RunWithTail<32, WholeVectors>(dst, src, offsets, count);
}

}  // namespace nitrate
