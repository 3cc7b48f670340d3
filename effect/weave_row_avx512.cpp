// Compiled with -mavx512f -mavx512bw for 64-bit builds; called only when the
// CPU has AVX-512BW and the OS saves the ZMM state.
#include "effect/avx512_intrinsics.h"
#include "effect/weave_row.h"

namespace nitrate {
namespace {

constexpr size_t kVectorBytes = 64;
// The offsets repeat every 256 pixels: 768 bytes, twelve vectors per table.
constexpr size_t kPeriodVectors = 12;
constexpr size_t kPeriodBytes = kPeriodVectors * kVectorBytes;

__m512i Load(const void* p) { return _mm512_loadu_si512(p); }

// The lane arithmetic of the SSE2 twin (see there); (own ^ shifted) & oddMask
// is one ternary-logic operation, so a vector takes six.
__m512i Blend(__m512i own, __m512i shifted, __m512i oddMask, __m512i half) {
    const __m512i bias = _mm512_set1_epi8(-128);
    constexpr int kXorThenAnd = 0x28;  // (a ^ b) & c on the operands' truth tables F0, CC, AA
    const __m512i mean = _mm512_sub_epi8(_mm512_avg_epu8(own, shifted),
                                         _mm512_ternarylogic_epi32(own, shifted, oddMask, kXorThenAnd));
    return _mm512_xor_si512(_mm512_adds_epi8(_mm512_xor_si512(mean, bias), half), bias);
}

void Whole(uint8_t* dst, const uint8_t* src, __m512i oddMask, __m512i half) {
    __m512i own = Load(dst), shifted = Load(src);
    InRegisters(own, shifted);  // each is used twice
    _mm512_storeu_si512(dst, Blend(own, shifted, oddMask, half));
}

// The first `count` (< 64) bytes of a vector. Masked-out bytes are neither
// read nor written, so nothing past the run is touched.
void Partial(uint8_t* dst, const uint8_t* src, __m512i oddMask, __m512i half, size_t count) {
    const __mmask64 keep = _cvtu64_mask64((uint64_t{1} << count) - 1);
    const __m512i out = Blend(_mm512_maskz_loadu_epi8(keep, dst), _mm512_maskz_loadu_epi8(keep, src),
                              oddMask, half);
    _mm512_mask_storeu_epi8(dst, keep, out);
}

// Reads the offsets next to the pixels: for short runs, and for what is
// left of a long run after its whole periods.
void Streaming(uint8_t* dst, const uint8_t* src, const uint8_t* oddMask, const int8_t* half, size_t count) {
    size_t k = 0;
    for (; k + kVectorBytes <= count; k += kVectorBytes) {
        Whole(dst + k, src + k, Load(oddMask + k), Load(half + k));
    }
    if (k < count) Partial(dst + k, src + k, Load(oddMask + k), Load(half + k), count - k);
}

// Whole periods with both tables' period held in 24 of the 32 registers, so
// the inner loop loads only the pixels. Returns the bytes done.
size_t Resident(uint8_t* dst, const uint8_t* src, const uint8_t* oddMaskTable, const int8_t* halfTable,
                size_t count) {
    __m512i oddMask[kPeriodVectors], half[kPeriodVectors];
#pragma GCC unroll 12
    for (size_t v = 0; v < kPeriodVectors; ++v) {
        oddMask[v] = Load(oddMaskTable + v * kVectorBytes);
        half[v] = Load(halfTable + v * kVectorBytes);
    }
    size_t k = 0;
    for (; k + kPeriodBytes <= count; k += kPeriodBytes) {
        // Unrolled, so each vector's tables are fixed registers.
#pragma GCC unroll 12
        for (size_t v = 0; v < kPeriodVectors; ++v) {
            Whole(dst + k + v * kVectorBytes, src + k + v * kVectorBytes, oddMask[v], half[v]);
        }
    }
    return k;
}

// The fourth byte of each 4-byte pixel, which keeps the own picture's value.
constexpr __mmask64 kAlpha = 0x8888888888888888ull;

// 4-byte pixels: `lanes` are the bytes that belong to the run (masked-out
// ones are neither read nor written).
void RgbaVector(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const uint8_t* oddMask, const int8_t* half,
                __mmask64 lanes) {
    const __m512i mine = _mm512_maskz_loadu_epi8(lanes, own);
    const __m512i blended = Blend(mine, _mm512_maskz_loadu_epi8(lanes, shifted), Load(oddMask), Load(half));
    _mm512_mask_storeu_epi8(out, lanes, _mm512_mask_blend_epi8(kAlpha, blended, mine));
}

void RgbaWhole(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const uint8_t* oddMask, const int8_t* half) {
    const __m512i mine = Load(own);
    _mm512_storeu_si512(out, _mm512_mask_blend_epi8(kAlpha, Blend(mine, Load(shifted), Load(oddMask), Load(half)), mine));
}

}  // namespace

void WeaveRow_AVX512(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                     size_t /*slack*/) {
    const uint8_t* oddMask = offsets.oddMask;
    const int8_t* half = offsets.half;
    if (count >= kPeriodBytes) {
        // Stores on vector boundaries run faster: a partial head up to the first.
        const size_t head = (0u - reinterpret_cast<uintptr_t>(dst)) & (kVectorBytes - 1);
        if (head != 0) Partial(dst, src, Load(oddMask), Load(half), head);
        const size_t done = head + Resident(dst + head, src + head, oddMask + head, half + head, count - head);
        dst += done;
        src += done;
        oddMask += done;
        half += done;
        count -= done;
    }
    Streaming(dst, src, oddMask, half, count);
}

void WeaveRgbaRow_AVX512(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const WeaveRowOffsets& offsets,
                         size_t pixels) {
    const uint8_t* const oddMask = offsets.oddMask;
    const int8_t* const half = offsets.half;
    const size_t bytes = 4 * pixels;
    size_t k = 0;
    for (; k + kVectorBytes <= bytes; k += kVectorBytes) RgbaWhole(out + k, own + k, shifted + k, oddMask + k, half + k);
    if (k < bytes) {
        const __mmask64 lanes = _cvtu64_mask64((uint64_t{1} << (bytes - k)) - 1);
        RgbaVector(out + k, own + k, shifted + k, oddMask + k, half + k, lanes);
    }
}

}  // namespace nitrate
