// The tone of 4-byte pixels with AVX-512BW, 32 pixels a block, each channel
// of a block in the 32 16-bit lanes of a vector: the steps of the AVX2 twin
// (tone_rgba_avx2.cpp), twice as wide, every step exact:
// - brightness: vpmaddubsw with the weights as the unsigned operand and the
//   bytes XOR 0x80 as the signed one, vpmaddwd to add the pairs, vpackssdw
//   to put the 32 sums in 16-bit lanes (in each 128-bit lane k, pixels
//   4k to 4k+3 and then 16+4k to 16+4k+3), and a bias of 32896 leave
//   y = (77 r + 150 g + 29 b + 128) >> 8 in the high byte;
// - the curve: y * (255 - y) by vpmulhuw of y << 8 and (255 - y) << 8, its
//   >> 7 the arch, then each channel (y << 8) + bend * arch by vpmullw,
//   whose high byte is y + ((bend * arch) >> 8);
// - the vignette: (v * column) >> 8 by vpmulhuw of v << 8 and the column's
//   factors (put in the sums' order by vpermq), then (w * row) >> 8 by
//   vpmulhuw with row << 8 for red and blue, and by vpmullw into the high
//   byte for green (skipped where the row's factor is 256);
// - back to 4-byte pixels: red and green in one 16-bit lane, blue in
//   another, and vpunpck{l,h}wd undo the order vpackssdw made.
// Two blocks go side by side, step by step. A row's last pixels (fewer than
// 32) are toned from the row's last 32 as they came and stored after the
// rest; a row of fewer than 32 goes through the reference. Nothing past
// the row is read or written.
#include "effect/avx512_intrinsics.h"
#include "frontend/painting/lane_bytes.h"
#include "frontend/painting/pixel_passes.h"

namespace nitrate::frontend {

namespace {

// What a row's blocks share.
struct Row {
    __m512i bend[3];    // each channel's, in every 16-bit lane
    __m512i rowHigh;    // the row factor << 8, used where it is below 256
    __m512i rowFactor;  // the row factor itself, for green
    __m512i columnOrder;  // the 64-bit quads of 32 column factors, as the sums lie
    const uint16_t* column;
    bool vignette, fullRow;
};

constexpr __mmask64 kOddBytes = 0xAAAAAAAAAAAAAAAAull;
constexpr __mmask64 kFourthBytes = 0x8888888888888888ull;

template <int kBlocks>
using Pixels = __m512i[2 * kBlocks];  // 16 pixels a vector

// `kBlocks` blocks of 32 pixels from `in` (the pixels from `at` on) toned
// into `out`, their fourth bytes kept.
template <int kBlocks>
[[gnu::always_inline]] inline void ToneBlocks(const Pixels<kBlocks>& in, const Row& r, size_t at,
                                              Pixels<kBlocks>& out) {
    const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i weights =
        _mm512_set1_epi32(LaneOf(kBrightnessWeights.red, kBrightnessWeights.green, kBrightnessWeights.blue, 0));
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i high = _mm512_set1_epi16(static_cast<int16_t>(0xFF00));
    __m512i y[kBlocks], arch[kBlocks], channel[kBlocks][3], redGreen[kBlocks], blue[kBlocks];
    for (int b = 0; b < kBlocks; ++b) {
        const __m512i first = _mm512_madd_epi16(_mm512_maddubs_epi16(weights, _mm512_xor_si512(in[2 * b], flip)), ones);
        const __m512i second =
            _mm512_madd_epi16(_mm512_maddubs_epi16(weights, _mm512_xor_si512(in[2 * b + 1], flip)), ones);
        const __m512i sums =
            _mm512_add_epi16(_mm512_packs_epi32(first, second), _mm512_set1_epi16(static_cast<int16_t>(32896)));
        y[b] = _mm512_and_si512(sums, high);  // y << 8
    }
    for (int b = 0; b < kBlocks; ++b) {
        arch[b] = _mm512_srli_epi16(_mm512_mulhi_epu16(y[b], _mm512_sub_epi16(high, y[b])), 7);
    }
    // Each channel in the high byte, the low byte left over.
    for (int c = 0; c < 3; ++c) {
        for (int b = 0; b < kBlocks; ++b) channel[b][c] = _mm512_add_epi16(y[b], _mm512_mullo_epi16(arch[b], r.bend[c]));
    }
    if (r.vignette) {
        __m512i columns[kBlocks];
        for (int b = 0; b < kBlocks; ++b) {
            columns[b] = _mm512_permutexvar_epi64(r.columnOrder, _mm512_loadu_si512(r.column + at + 32 * b));
        }
        for (int c = 0; c < 3; ++c) {
            for (int b = 0; b < kBlocks; ++b) {
                channel[b][c] = _mm512_mulhi_epu16(_mm512_and_si512(channel[b][c], high), columns[b]);
            }
        }
        for (int b = 0; b < kBlocks; ++b) {
            if (r.fullRow) {
                redGreen[b] = _mm512_or_si512(channel[b][0], _mm512_slli_epi16(channel[b][1], 8));
                blue[b] = channel[b][2];
            } else {
                redGreen[b] = _mm512_mask_blend_epi8(kOddBytes, _mm512_mulhi_epu16(channel[b][0], r.rowHigh),
                                                     _mm512_mullo_epi16(channel[b][1], r.rowFactor));
                blue[b] = _mm512_mulhi_epu16(channel[b][2], r.rowHigh);
            }
        }
    } else {
        for (int b = 0; b < kBlocks; ++b) {
            redGreen[b] = _mm512_mask_blend_epi8(kOddBytes, _mm512_srli_epi16(channel[b][0], 8), channel[b][1]);
            blue[b] = _mm512_srli_epi16(channel[b][2], 8);
        }
    }
    for (int b = 0; b < kBlocks; ++b) {
        out[2 * b] = _mm512_mask_blend_epi8(kFourthBytes, _mm512_unpacklo_epi16(redGreen[b], blue[b]), in[2 * b]);
        out[2 * b + 1] =
            _mm512_mask_blend_epi8(kFourthBytes, _mm512_unpackhi_epi16(redGreen[b], blue[b]), in[2 * b + 1]);
    }
}

template <int kBlocks>
[[gnu::always_inline]] inline void Load(const uint8_t* from, Pixels<kBlocks>& v) {
    for (int k = 0; k < 2 * kBlocks; ++k) v[k] = _mm512_loadu_si512(from + 64 * k);
}

template <int kBlocks>
[[gnu::always_inline]] inline void Store(uint8_t* to, const Pixels<kBlocks>& v) {
    for (int k = 0; k < 2 * kBlocks; ++k) _mm512_storeu_si512(to + 64 * k, v[k]);
}

template <int kBlocks>
[[gnu::always_inline]] inline void ToneAt(uint8_t* rgba, size_t at, const Row& r) {
    Pixels<kBlocks> in, out;
    Load<kBlocks>(rgba + 4 * at, in);
    ToneBlocks<kBlocks>(in, r, at, out);
    Store<kBlocks>(rgba + 4 * at, out);
}

}  // namespace

void ToneRgbaRow_AVX512BW(uint8_t* rgba, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    if (pixels < 32) {
        ToneRgbaRow_C(rgba, pixels, curve, vignette);
        return;
    }
    // Quad q of the sums' order holds factors 4k to 4k+3 (q = 2k) or
    // 16+4k to 16+4k+3 (q = 2k + 1).
    const Row r{{_mm512_set1_epi16(curve.bend[0]), _mm512_set1_epi16(curve.bend[1]), _mm512_set1_epi16(curve.bend[2])},
                _mm512_set1_epi16(static_cast<int16_t>(vignette.row << 8)),
                _mm512_set1_epi16(static_cast<int16_t>(vignette.row)),
                _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0),
                vignette.pixelColumn,
                vignette.on(),
                vignette.row >= 256};
    const size_t last = pixels - 32;
    Pixels<1> tail;
    if (pixels % 32 != 0) {
        Pixels<1> in;
        Load<1>(rgba + 4 * last, in);
        ToneBlocks<1>(in, r, last, tail);
    }
    size_t p = 0;
    for (; p + 64 <= pixels; p += 64) ToneAt<2>(rgba, p, r);
    for (; p + 32 <= pixels; p += 32) ToneAt<1>(rgba, p, r);
    if (pixels % 32 != 0) Store<1>(rgba + 4 * last, tail);
}

}  // namespace nitrate::frontend
