// The tone of 4-byte pixels with AVX-512 VNNI, 16 pixels a vector, each
// pixel kept in its own 32-bit lane from load to store, every step exact
// (the steps of the AVX2 twin, twice as wide):
// - brightness: one vpdpbusd per 16 pixels, the weights as its unsigned
//   operand and the bytes XOR 0x80 as its signed one (so 150 fits), into a
//   bias of 32896 (32768 for the XOR, 128 to round), leaves
//   y = (77 r + 150 g + 29 b + 128) >> 8 in byte 1 of the lane;
// - the curve: y * (255 - y) by vpmulhuw of y << 8 and (255 - y) << 8, the
//   arch (its >> 7) put in the high byte of both 16-bit halves, and then
//   (bend * arch) >> 8 in the low byte of each half (red, blue) by vpmulhw
//   and in the high byte of the first (green) by vpmaddubsw, added to y;
// - the vignette: each colour byte v taken as v << 8 in a 16-bit word and
//   two vpmulhuw, (v * column) >> 8 and (w * row) >> 8 with row << 8
//   (the second skipped where the row's factor is 256), for red and blue;
//   for green the second is vpmullw into the high byte.
// A row's last pixels are done with masked loads and stores that touch
// nothing past it.
#include <array>
#include <cstring>

#include "effect/avx512_intrinsics.h"
#include "frontend/painting/lane_bytes.h"
#include "frontend/painting/pixel_passes.h"

namespace nitrate::frontend {

namespace {

// For each 32-bit lane, byte k from byte `pick[k]` of the lane (-1: zero).
__m512i InLanes(const int (&pick)[4]) {
    const auto bytes = LanePicks<64>(pick);
    __m512i v;
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

// Each pixel's column factor to both 16-bit halves of its lane: word w
// from word w / 2 of the 16 factors.
__m512i ColumnSpread() {
    std::array<uint16_t, 32> words{};
    for (int w = 0; w < 32; ++w) words[w] = static_cast<uint16_t>(w / 2);
    __m512i v;
    std::memcpy(&v, words.data(), sizeof v);
    return v;
}

// What a row's blocks share.
struct Row {
    __m512i brightness;   // y (byte 1 of each lane) to bytes 0-2
    __m512i arch;         // the arch (byte 1) to bytes 1 and 3
    __m512i columns;      // each pixel's column factor to both 16-bit halves of its lane
    __m512i bendRedBlue;  // 16-bit halves: red's bend, blue's
    __m512i bendGreen;    // signed bytes: 0, green's, 0, 0
    __m512i rowHigh;      // the row factor << 8, used where it is below 256
    __m512i rowFactor;
    const uint16_t* column;
    bool vignette, fullRow;
};

constexpr __mmask64 kOddBytes = 0xAAAAAAAAAAAAAAAAull;

// The toned (and darkened) colour bytes of 16 pixels, the fourth bytes zero;
// `count` of them belong to the row.
[[gnu::always_inline]] inline __m512i Tone16(__m512i pixels, const Row& r, size_t at, size_t count) {
    const __m512i odd = _mm512_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m512i weights = _mm512_set1_epi32(LaneOf(kBrightnessWeights.red, kBrightnessWeights.green, kBrightnessWeights.blue, 0));
    const __m512i centred = _mm512_xor_si512(pixels, _mm512_set1_epi8(static_cast<char>(0x80)));
    const __m512i biased = _mm512_dpbusd_epi32(_mm512_set1_epi32(32896), weights, centred);  // y in byte 1, bytes 2-3 zero
    const __m512i high = _mm512_and_si512(biased, odd);                                        // y << 8
    const __m512i product = _mm512_mulhi_epu16(high, _mm512_sub_epi16(odd, high));             // y * (255 - y)
    const __m512i arch = _mm512_shuffle_epi8(_mm512_add_epi16(product, product), r.arch);
    const __m512i bends = _mm512_mask_blend_epi8(kOddBytes, _mm512_mulhi_epi16(arch, r.bendRedBlue),
                                                 _mm512_maddubs_epi16(arch, r.bendGreen));
    const __m512i toned = _mm512_add_epi8(_mm512_shuffle_epi8(biased, r.brightness), bends);
    if (!r.vignette) return toned;
    const __mmask32 within = count >= 16 ? 0xFFFFu : (__mmask32{1} << count) - 1;
    const __m512i columns = _mm512_permutexvar_epi16(r.columns, _mm512_maskz_loadu_epi16(within, r.column + at));
    __m512i even = _mm512_mulhi_epu16(_mm512_slli_epi16(toned, 8), columns);
    if (!r.fullRow) even = _mm512_mulhi_epu16(even, r.rowHigh);
    const __m512i green = _mm512_mullo_epi16(_mm512_mulhi_epu16(_mm512_and_si512(toned, odd), columns), r.rowFactor);
    return _mm512_mask_blend_epi8(kOddBytes, even, green);
}

}  // namespace

void ToneRgbaRow_AVX512VNNI(uint8_t* rgba, size_t pixels, const ToneCurve& curve,
                            const VignetteRowFactors& vignette) {
    const Row r{InLanes({1, 1, 1, -1}),
                InLanes({-1, 1, -1, 1}),
                ColumnSpread(),
                _mm512_set1_epi32(LaneOf(curve.bend[0], curve.bend[2])),
                _mm512_set1_epi32(LaneOf(0, curve.bend[1], 0, 0)),
                _mm512_set1_epi16(static_cast<int16_t>(vignette.row << 8)),
                _mm512_set1_epi16(static_cast<int16_t>(vignette.row)),
                vignette.pixelColumn,
                vignette.on(),
                vignette.row >= 256};
    constexpr __mmask64 kAlpha = 0x8888888888888888ull;
    size_t p = 0;
    for (; p + 16 <= pixels; p += 16) {
        uint8_t* const at = rgba + 4 * p;
        const __m512i in = _mm512_loadu_si512(at);
        _mm512_storeu_si512(at, _mm512_mask_blend_epi8(kAlpha, Tone16(in, r, p, 16), in));
    }
    if (p == pixels) return;
    // Masked only at the row's end: masked stores are slow on some CPUs.
    const __mmask16 lanes = static_cast<__mmask16>((1u << (pixels - p)) - 1);
    uint8_t* const at = rgba + 4 * p;
    const __m512i in = _mm512_maskz_loadu_epi32(lanes, at);
    _mm512_mask_storeu_epi32(at, lanes, _mm512_mask_blend_epi8(kAlpha, Tone16(in, r, p, pixels - p), in));
}

}  // namespace nitrate::frontend
