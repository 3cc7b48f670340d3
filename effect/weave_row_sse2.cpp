// Compiled with -msse2; called only when the CPU has SSE2.
#include <emmintrin.h>

#include "effect/weave_row_tail.h"

namespace nitrate {
namespace {

__m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// floor((a + b + o + 1) / 2) clamped to 0..255 is avg(a, b), less one where
// a + b and o are both odd, plus h = floor((o + 1) / 2). The subtraction
// cannot wrap: an odd a + b makes avg(a, b) at least 1. Biased by 128, the
// clamp to 0..255 becomes the signed saturation of a byte add.
__m128i Blend(__m128i own, __m128i shifted, __m128i oddMask, __m128i half) {
    const __m128i bias = _mm_set1_epi8(-128);
    __m128i mean = _mm_avg_epu8(own, shifted);
    mean = _mm_sub_epi8(mean, _mm_and_si128(_mm_xor_si128(own, shifted), oddMask));
    return _mm_xor_si128(_mm_adds_epi8(_mm_xor_si128(mean, bias), half), bias);
}

void WholeVectors(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count) {
    // Locals, not the struct's fields: a byte store may alias anything, and
    // the fields would be read again after every store.
    const uint8_t* const oddMask = offsets.oddMask;
    const int8_t* const half = offsets.half;
    size_t k = 0;
    for (; k + 32 <= count; k += 32) {
        // Both vectors are loaded before either is stored. Correctness does
        // not need it (src >= dst, so no store reaches a byte still to be
        // read); it lets the loads of the second vector start early.
        __m128i own0 = Load(dst + k), shifted0 = Load(src + k);
        __m128i own1 = Load(dst + k + 16), shifted1 = Load(src + k + 16);
        // Keep them in registers rather than loading each twice as operands.
        asm("" : "+x"(own0), "+x"(shifted0), "+x"(own1), "+x"(shifted1));
        const __m128i out0 = Blend(own0, shifted0, Load(oddMask + k), Load(half + k));
        const __m128i out1 = Blend(own1, shifted1, Load(oddMask + k + 16), Load(half + k + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), out0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 16), out1);
    }
    if (k < count) {
        const __m128i out = Blend(Load(dst + k), Load(src + k), Load(oddMask + k), Load(half + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), out);
    }
}

void PartialVector(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t rest) {
    const __m128i own = Load(dst);
    const __m128i keep = Load(kKeepFirst + 32 - rest);
    const __m128i out = Blend(own, Load(src), Load(offsets.oddMask), Load(offsets.half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_or_si128(_mm_and_si128(keep, out), _mm_andnot_si128(keep, own)));
}

}  // namespace

void WeaveRow_SSE2(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                   size_t slack) {
    RunWithTail<16, WholeVectors, PartialVector>(dst, src, offsets, count, slack);
}

}  // namespace nitrate
