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
    auto step = [&](size_t k) {
        __m128i own = Load(dst + k), shifted = Load(src + k);
        // Each is used twice; held in registers, it is not loaded twice.
        asm("" : "+x"(own), "+x"(shifted));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                         Blend(own, shifted, Load(oddMask + k), Load(half + k)));
    };
    // 64-byte steps, each vector loaded, blended and stored before the next:
    // the 32-bit build has only eight vector registers, and loading a step's
    // vectors ahead of the blends measured slower here.
    size_t k = 0;
    for (; k + 64 <= count; k += 64) {
        step(k);
        step(k + 16);
        step(k + 32);
        step(k + 48);
    }
    for (; k < count; k += 16) step(k);
}

void PartialVector(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t rest) {
    const __m128i own = Load(dst);
    const __m128i keep = Load(kKeepFirst + 32 - rest);
    const __m128i out = Blend(own, Load(src), Load(offsets.oddMask), Load(offsets.half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_or_si128(_mm_and_si128(keep, out), _mm_andnot_si128(keep, own)));
}

// The fourth byte of each pixel, which keeps the own picture's value.
void RgbaVector(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const uint8_t* oddMask, const int8_t* half) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i mine = Load(own);
    const __m128i blended = Blend(mine, Load(shifted), Load(oddMask), Load(half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_and_si128(alpha, mine), _mm_andnot_si128(alpha, blended)));
}

}  // namespace

void WeaveRow_SSE2(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                   size_t slack) {
    RunWithTail<16, WholeVectors, PartialVector>(dst, src, offsets, count, slack);
}

void WeaveRgbaRow_SSE2(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const WeaveRowOffsets& offsets,
                       size_t pixels) {
    RunRgbaRow<16, RgbaVector>(out, own, shifted, offsets, pixels);
}

}  // namespace nitrate
