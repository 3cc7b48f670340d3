// Compiled with -mavx2; called only when the CPU has AVX2.
#include <immintrin.h>

#include "effect/weave_row_tail.h"

namespace nitrate {
namespace {

__m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// The lane arithmetic of the SSE2 twin (see there), 32 bytes at a time.
__m256i Blend(__m256i own, __m256i shifted, __m256i oddMask, __m256i half) {
    const __m256i bias = _mm256_set1_epi8(-128);
    // With own 200, shifted 101 and o = -3, the average 151 drops to 150 because the sum and o are
    // both odd, and half = -1 makes it 149, the table's entry for 298.
    __m256i mean = _mm256_avg_epu8(own, shifted);
    mean = _mm256_sub_epi8(mean, _mm256_and_si256(_mm256_xor_si256(own, shifted), oddMask));
    return _mm256_xor_si256(_mm256_adds_epi8(_mm256_xor_si256(mean, bias), half), bias);
}

// The count must be a multiple of 32: after the 64-byte steps at most one vector may be left, and
// each step writes a full 32 bytes.
void WholeVectors(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count) {
    const uint8_t* const oddMask = offsets.oddMask;
    const int8_t* const half = offsets.half;
    auto step = [&](size_t k) {
        // Both loads come before the store, so src may overlap dst from less than a vector ahead
        // and still be read unblended.
        __m256i own = Load(dst + k), shifted = Load(src + k);
        // Emits no instruction, but keeps both values in registers, as Blend uses each twice.
        asm("" : "+x"(own), "+x"(shifted));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                            Blend(own, shifted, Load(oddMask + k), Load(half + k)));
    };
    // 64-byte steps of whole vectors, as in the SSE2 twin.
    size_t k = 0;
    for (; k + 64 <= count; k += 64) {
        step(k);
        step(k + 32);
    }
    if (k < count) step(k);
}

// Reads and writes a full 32 bytes whatever `rest` is, so the bytes after the run must belong to
// the picture. Those that keep doesn't select get back the value just loaded.
void PartialVector(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t rest) {
    const __m256i own = Load(dst);
    const __m256i keep = Load(kKeepFirst + 32 - rest);
    const __m256i out = Blend(own, Load(src), Load(offsets.oddMask), Load(offsets.half));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(own, out, keep));
}

// 8 pixels of 4 bytes, the fourth byte of each keeping the own picture's value.
__m256i RgbaBlend(__m256i mine, __m256i theirs, const uint8_t* oddMask, const int8_t* half) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    return _mm256_blendv_epi8(Blend(mine, theirs, Load(oddMask), Load(half)), mine, alpha);
}

}  // namespace

void WeaveRow_AVX2(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                   size_t slack) {
    RunWithTail<32, WholeVectors, PartialVector>(dst, src, offsets, count, slack);
}

void WeaveRgbaRow_AVX2(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const WeaveRowOffsets& offsets,
                       size_t pixels) {
    const uint8_t* const oddMask = offsets.oddMask;
    const int8_t* const half = offsets.half;
    size_t k = 0;
    for (; k + 32 <= 4 * pixels; k += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), RgbaBlend(Load(own + k), Load(shifted + k), oddMask + k, half + k));
    }
    if (k == 4 * pixels) return;
    // The last pixels (fewer than 8) by masked loads and stores of whole
    // pixels, which touch nothing past them; the offset tables are padded.
    const int32_t rest = static_cast<int32_t>(pixels - k / 4);
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i mine = _mm256_maskload_epi32(reinterpret_cast<const int*>(own + k), lanes);
    const __m256i theirs = _mm256_maskload_epi32(reinterpret_cast<const int*>(shifted + k), lanes);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + k), lanes, RgbaBlend(mine, theirs, oddMask + k, half + k));
}

}  // namespace nitrate
