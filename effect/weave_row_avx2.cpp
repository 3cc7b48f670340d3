// Compiled with -mavx2; called only when the CPU has AVX2.
#include <immintrin.h>

#include "effect/weave_row_tail.h"

namespace nitrate {
namespace {

__m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// The lane arithmetic of the SSE2 twin (see there), 32 bytes at a time.
__m256i Blend(__m256i own, __m256i shifted, __m256i oddMask, __m256i half) {
    const __m256i bias = _mm256_set1_epi8(-128);
    __m256i mean = _mm256_avg_epu8(own, shifted);
    mean = _mm256_sub_epi8(mean, _mm256_and_si256(_mm256_xor_si256(own, shifted), oddMask));
    return _mm256_xor_si256(_mm256_adds_epi8(_mm256_xor_si256(mean, bias), half), bias);
}

void WholeVectors(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count) {
    const uint8_t* const oddMask = offsets.oddMask;
    const int8_t* const half = offsets.half;
    size_t k = 0;
    for (; k + 64 <= count; k += 64) {
        __m256i own0 = Load(dst + k), shifted0 = Load(src + k);
        __m256i own1 = Load(dst + k + 32), shifted1 = Load(src + k + 32);
        asm("" : "+x"(own0), "+x"(shifted0), "+x"(own1), "+x"(shifted1));
        const __m256i out0 = Blend(own0, shifted0, Load(oddMask + k), Load(half + k));
        const __m256i out1 = Blend(own1, shifted1, Load(oddMask + k + 32), Load(half + k + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), out0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 32), out1);
    }
    if (k < count) {
        const __m256i out = Blend(Load(dst + k), Load(src + k), Load(oddMask + k), Load(half + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), out);
    }
}

void PartialVector(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t rest) {
    const __m256i own = Load(dst);
    const __m256i keep = Load(kKeepFirst + 32 - rest);
    const __m256i out = Blend(own, Load(src), Load(offsets.oddMask), Load(offsets.half));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(own, out, keep));
}

}  // namespace

void WeaveRow_AVX2(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                   size_t slack) {
    RunWithTail<32, WholeVectors, PartialVector>(dst, src, offsets, count, slack);
}

}  // namespace nitrate
