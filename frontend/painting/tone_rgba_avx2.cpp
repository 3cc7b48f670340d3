// The tone of 4-byte pixels with AVX2, 8 pixels a vector, each pixel kept
// in its own 32-bit lane from load to store, every step exact:
// - brightness: vpmaddubsw with the weights as the unsigned operand and the
//   bytes XOR 0x80 as the signed one (so 150 fits), vpmaddwd to add the
//   pairs, and a bias of 32896 (32768 for the XOR, 128 to round) leave
//   y = (77 r + 150 g + 29 b + 128) >> 8 in byte 1 of the lane;
// - the curve: y * (255 - y) by vpmulhuw of y << 8 and (255 - y) << 8, the
//   arch (its >> 7) put in the high byte of both 16-bit halves, and then
//   (bend * arch) >> 8 in the low byte of each half (red, blue) by vpmulhw
//   and in the high byte of the first (green) by vpmaddubsw, added to y;
// - the vignette: each colour byte v taken as v << 8 in a 16-bit word and
//   (v * column) >> 8 by vpmulhuw; then (w * row) >> 8 by vpmulhuw with
//   row << 8 (skipped where the row's factor is 256) for red and blue, and
//   by vpmullw into the high byte for green.
// A row's last pixels (fewer than 8) go through the reference.
#include <immintrin.h>

#include <array>
#include <cstring>

#include "frontend/painting/lane_bytes.h"
#include "frontend/painting/pixel_passes.h"

namespace nitrate::frontend {

namespace {

// For each 32-bit lane, byte k from byte `pick[k]` of the lane (-1: zero).
__m256i InLanes(const int (&pick)[4]) {
    const auto bytes = LanePicks<32>(pick);
    __m256i v;
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

// What a row's blocks share.
struct Row {
    __m256i brightness;   // y (byte 1 of each lane) to bytes 0-2
    __m256i arch;         // the arch (byte 1) to bytes 1 and 3
    __m256i columns;      // each pixel's column factor to both 16-bit halves of its lane
    __m256i bendRedBlue;  // 16-bit halves: red's bend, blue's
    __m256i bendGreen;    // signed bytes: 0, green's, 0, 0
    __m256i rowHigh;      // the row factor << 8, used where it is below 256
    __m256i rowFactor;
    const uint16_t* column;
    bool vignette, fullRow;
};

// The toned (and darkened) colour bytes of 8 pixels, the fourth bytes zero.
[[gnu::always_inline]] inline __m256i Tone8(__m256i pixels, const Row& r, size_t at) {
    const __m256i odd = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m256i weights = _mm256_set1_epi32(LaneOf(77, 150, 29, 0));
    const __m256i centred = _mm256_xor_si256(pixels, _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i sums = _mm256_madd_epi16(_mm256_maddubs_epi16(weights, centred), _mm256_set1_epi16(1));
    const __m256i biased = _mm256_add_epi32(sums, _mm256_set1_epi32(32896));  // y in byte 1, bytes 2-3 zero
    const __m256i high = _mm256_and_si256(biased, odd);                         // y << 8
    const __m256i product = _mm256_mulhi_epu16(high, _mm256_sub_epi16(odd, high));  // y * (255 - y)
    const __m256i arch = _mm256_shuffle_epi8(_mm256_add_epi16(product, product), r.arch);
    const __m256i bends = _mm256_blendv_epi8(_mm256_mulhi_epi16(arch, r.bendRedBlue),
                                             _mm256_maddubs_epi16(arch, r.bendGreen), odd);
    const __m256i toned = _mm256_add_epi8(_mm256_shuffle_epi8(biased, r.brightness), bends);
    if (!r.vignette) return toned;
    // The factors of pixels 0-7, in both lanes, spread to each pixel's halves.
    const __m256i columns = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.column + at))), r.columns);
    __m256i even = _mm256_mulhi_epu16(_mm256_slli_epi16(toned, 8), columns);
    if (!r.fullRow) even = _mm256_mulhi_epu16(even, r.rowHigh);
    const __m256i green = _mm256_mullo_epi16(_mm256_mulhi_epu16(_mm256_and_si256(toned, odd), columns), r.rowFactor);
    return _mm256_blendv_epi8(even, green, odd);
}

}  // namespace

void ToneRgbaRow_AVX2(uint8_t* rgba, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    const Row r{InLanes({1, 1, 1, -1}),
                InLanes({-1, 1, -1, 1}),
                _mm256_setr_epi8(0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7, 8, 9, 8, 9, 10, 11, 10, 11, 12, 13,
                                 12, 13, 14, 15, 14, 15),
                _mm256_set1_epi32(LaneOf(curve.bend[0], curve.bend[2])),
                _mm256_set1_epi32(LaneOf(0, curve.bend[1], 0, 0)),
                _mm256_set1_epi16(static_cast<int16_t>(vignette.row << 8)),
                _mm256_set1_epi16(static_cast<int16_t>(vignette.row)),
                vignette.pixelColumn,
                vignette.on(),
                vignette.row >= 256};
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    size_t p = 0;
    for (; p + 8 <= pixels; p += 8) {
        auto* const at = reinterpret_cast<__m256i*>(rgba + 4 * p);
        const __m256i in = _mm256_loadu_si256(at);
        _mm256_storeu_si256(at, _mm256_blendv_epi8(Tone8(in, r, p), in, alpha));
    }
    ToneRgbaRow_C(rgba + 4 * p, pixels - p, curve, vignette.From(p));
}

}  // namespace nitrate::frontend
