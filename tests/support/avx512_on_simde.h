#pragma once

// Put before everything else (-include) in the AVX-512 twins' sources when
// the tests build them a second time on SIMD Everywhere's portable
// intrinsics, so that the twin tests hold the same code to the reference on
// any CPU. The twins' own names get a suffix, so that both builds link into
// one test; the test's declarations of them are in portable_avx512_twins.h.

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#define WeaveRow_AVX512 WeaveRow_AVX512_Portable
#define WeaveRgbaRow_AVX512 WeaveRgbaRow_AVX512_Portable
#define kPixelPassesAvx512 kPixelPassesAvx512_Portable
#define ToneRgbaRow_AVX512BW ToneRgbaRow_AVX512BW_Portable

// SIMD Everywhere aliases the vector types but not the mask types.
typedef simde__mmask16 __mmask16;
typedef simde__mmask32 __mmask32;
typedef simde__mmask64 __mmask64;

// The few intrinsics the twins use that this SIMD Everywhere does not have
// (Debian bookworm's 0.7.4), lane by lane. A masked load or store touches
// only the memory of its lanes, as the instruction does: the tests' buffers
// end at protected pages.
namespace nitrate::portable {

template <typename Lane, typename Mask>
simde__m512i MaskedLoad(Mask lanes, const void* from) {
    simde__m512i_private v{};
    Lane lane[64 / sizeof(Lane)] = {};
    for (size_t k = 0; k < 64 / sizeof(Lane); ++k) {
        if (lanes >> k & 1) std::memcpy(&lane[k], static_cast<const uint8_t*>(from) + k * sizeof(Lane), sizeof(Lane));
    }
    std::memcpy(&v, lane, sizeof lane);
    return simde__m512i_from_private(v);
}

template <typename Lane, typename Mask>
void MaskedStore(void* to, Mask lanes, simde__m512i value) {
    const simde__m512i_private v = simde__m512i_to_private(value);
    for (size_t k = 0; k < 64 / sizeof(Lane); ++k) {
        if (lanes >> k & 1) {
            std::memcpy(static_cast<uint8_t*>(to) + k * sizeof(Lane), reinterpret_cast<const uint8_t*>(&v) + k * sizeof(Lane),
                        sizeof(Lane));
        }
    }
}

inline simde__m512i MulHighUnsigned16(simde__m512i a, simde__m512i b) {
    const simde__m512i_private x = simde__m512i_to_private(a), y = simde__m512i_to_private(b);
    simde__m512i_private r;
    for (size_t k = 0; k < 32; ++k) r.u16[k] = static_cast<uint16_t>(uint32_t{x.u16[k]} * y.u16[k] >> 16);
    return simde__m512i_from_private(r);
}

inline simde__m512i WidenUnsigned8(simde__m256i a) {
    const simde__m256i_private x = simde__m256i_to_private(a);
    simde__m512i_private r;
    for (size_t k = 0; k < 32; ++k) r.u16[k] = x.u8[k];
    return simde__m512i_from_private(r);
}

}  // namespace nitrate::portable

#if !defined(_mm512_maskz_loadu_epi8)
#define _mm512_maskz_loadu_epi8(k, p) nitrate::portable::MaskedLoad<uint8_t>(static_cast<simde__mmask64>(k), p)
#endif
#if !defined(_mm512_maskz_loadu_epi16)
#define _mm512_maskz_loadu_epi16(k, p) nitrate::portable::MaskedLoad<uint16_t>(static_cast<simde__mmask32>(k), p)
#endif
#if !defined(_mm512_maskz_loadu_epi32)
#define _mm512_maskz_loadu_epi32(k, p) nitrate::portable::MaskedLoad<uint32_t>(static_cast<simde__mmask16>(k), p)
#endif
#if !defined(_mm512_mask_storeu_epi8)
#define _mm512_mask_storeu_epi8(p, k, v) nitrate::portable::MaskedStore<uint8_t>(p, static_cast<simde__mmask64>(k), v)
#endif
#if !defined(_mm512_mask_storeu_epi32)
#define _mm512_mask_storeu_epi32(p, k, v) nitrate::portable::MaskedStore<uint32_t>(p, static_cast<simde__mmask16>(k), v)
#endif
#if !defined(_mm512_mulhi_epu16)
#define _mm512_mulhi_epu16(a, b) nitrate::portable::MulHighUnsigned16(a, b)
#endif
#if !defined(_mm512_cvtepu8_epi16)
#define _mm512_cvtepu8_epi16(a) nitrate::portable::WidenUnsigned8(a)
#endif
// This SIMD Everywhere's alias of vpmaddwd takes four arguments, as its
// masked form does.
#undef _mm512_madd_epi16
#define _mm512_madd_epi16(a, b) simde_mm512_madd_epi16(a, b)
#if !defined(_cvtu64_mask64)
#define _cvtu64_mask64(m) static_cast<simde__mmask64>(m)
#endif
