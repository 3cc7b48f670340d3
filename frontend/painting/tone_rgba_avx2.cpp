// The tone of 4-byte pixels with AVX2, 16 pixels a block, each channel of
// a block in the 16 16-bit lanes of a vector, every step exact:
// - brightness: vpmaddubsw with the weights as the unsigned operand and the
//   bytes XOR 0x80 as the signed one (so 150 fits), vpmaddwd to add the
//   pairs, vpackssdw to put the 16 sums in 16-bit lanes (pixels 0-3 and
//   8-11 in the low 128 bits, 4-7 and 12-15 in the high: within range, so
//   nothing saturates), and a bias of 32896 (32768 for the XOR, 128 to
//   round) leave y = (77 r + 150 g + 29 b + 128) >> 8 in the high byte;
// - the curve: y * (255 - y) by vpmulhuw of y << 8 and (255 - y) << 8, its
//   >> 7 the arch, then each channel (y << 8) + bend * arch by vpmullw,
//   whose high byte is y + ((bend * arch) >> 8);
// - the vignette: (v * column) >> 8 by vpmulhuw of v << 8 and the column's
//   factors (put in the same order by vpermq), then (w * row) >> 8 by
//   vpmulhuw with row << 8 for red and blue, and by vpmullw into the high
//   byte for green (skipped where the row's factor is 256);
// - back to 4-byte pixels: red and green in one 16-bit lane, blue in
//   another, and vpunpck{l,h}wd undo the order vpackssdw made.
// Four blocks go side by side, step by step, so that the CPU has the
// others' work while one's multiplies finish. A row's last pixels (fewer than
// 16) are toned from the row's last 16 as they came and stored after the
// rest; a row of fewer than 16 goes through the reference. Nothing past
// the row is read or written.
#include <immintrin.h>

#include "frontend/painting/lane_bytes.h"
#include "frontend/painting/pixel_passes.h"

namespace nitrate::frontend {

namespace {

// What a row's blocks share.
struct Row {
    __m256i bend[3];    // each channel's, in every 16-bit lane
    __m256i rowHigh;    // the row factor << 8, used where it is below 256
    __m256i rowFactor;  // the row factor itself, for green
    const uint16_t* column;
    bool vignette, fullRow;
};

template <int kBlocks>
using Pixels = __m256i[2 * kBlocks];  // 8 pixels a vector

// `kBlocks` blocks of 16 pixels from `in` (the pixels from `at` on) toned
// into `out`, their fourth bytes kept.
template <int kBlocks>
[[gnu::always_inline]] inline void ToneBlocks(const Pixels<kBlocks>& in, const Row& r, size_t at,
                                              Pixels<kBlocks>& out) {
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i weights = _mm256_set1_epi32(LaneOf(kBrightnessWeights.red, kBrightnessWeights.green, kBrightnessWeights.blue, 0));
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    __m256i y[kBlocks], arch[kBlocks], channel[kBlocks][3], redGreen[kBlocks], blue[kBlocks];
    for (int b = 0; b < kBlocks; ++b) {
        const __m256i first = _mm256_madd_epi16(_mm256_maddubs_epi16(weights, _mm256_xor_si256(in[2 * b], flip)), ones);
        const __m256i second =
            _mm256_madd_epi16(_mm256_maddubs_epi16(weights, _mm256_xor_si256(in[2 * b + 1], flip)), ones);
        const __m256i sums = _mm256_add_epi16(_mm256_packs_epi32(first, second),
                                              _mm256_set1_epi16(static_cast<int16_t>(32896)));
        y[b] = _mm256_and_si256(sums, high);  // y << 8
    }
    for (int b = 0; b < kBlocks; ++b) {
        arch[b] = _mm256_srli_epi16(_mm256_mulhi_epu16(y[b], _mm256_sub_epi16(high, y[b])), 7);
    }
    // Each channel in the high byte, the low byte left over.
    for (int c = 0; c < 3; ++c) {
        for (int b = 0; b < kBlocks; ++b) channel[b][c] = _mm256_add_epi16(y[b], _mm256_mullo_epi16(arch[b], r.bend[c]));
    }
    if (r.vignette) {
        __m256i columns[kBlocks];
        for (int b = 0; b < kBlocks; ++b) {
            const __m256i factors = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.column + at + 16 * b));
            columns[b] = _mm256_permute4x64_epi64(factors, 0xD8);  // as the sums are
        }
        for (int c = 0; c < 3; ++c) {
            for (int b = 0; b < kBlocks; ++b) {
                channel[b][c] = _mm256_mulhi_epu16(_mm256_and_si256(channel[b][c], high), columns[b]);
            }
        }
        for (int b = 0; b < kBlocks; ++b) {
            if (r.fullRow) {
                redGreen[b] = _mm256_or_si256(channel[b][0], _mm256_slli_epi16(channel[b][1], 8));
                blue[b] = channel[b][2];
            } else {
                redGreen[b] = _mm256_blendv_epi8(_mm256_mulhi_epu16(channel[b][0], r.rowHigh),
                                                 _mm256_mullo_epi16(channel[b][1], r.rowFactor), high);
                blue[b] = _mm256_mulhi_epu16(channel[b][2], r.rowHigh);
            }
        }
    } else {
        for (int b = 0; b < kBlocks; ++b) {
            redGreen[b] = _mm256_blendv_epi8(_mm256_srli_epi16(channel[b][0], 8), channel[b][1], high);
            blue[b] = _mm256_srli_epi16(channel[b][2], 8);
        }
    }
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    for (int b = 0; b < kBlocks; ++b) {
        out[2 * b] = _mm256_blendv_epi8(_mm256_unpacklo_epi16(redGreen[b], blue[b]), in[2 * b], alpha);
        out[2 * b + 1] = _mm256_blendv_epi8(_mm256_unpackhi_epi16(redGreen[b], blue[b]), in[2 * b + 1], alpha);
    }
}

template <int kBlocks>
[[gnu::always_inline]] inline void Load(const uint8_t* from, Pixels<kBlocks>& v) {
    for (int k = 0; k < 2 * kBlocks; ++k) v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 * k));
}

template <int kBlocks>
[[gnu::always_inline]] inline void Store(uint8_t* to, const Pixels<kBlocks>& v) {
    for (int k = 0; k < 2 * kBlocks; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32 * k), v[k]);
}

template <int kBlocks>
[[gnu::always_inline]] inline void ToneAt(uint8_t* rgba, size_t at, const Row& r) {
    Pixels<kBlocks> in, out;
    Load<kBlocks>(rgba + 4 * at, in);
    ToneBlocks<kBlocks>(in, r, at, out);
    Store<kBlocks>(rgba + 4 * at, out);
}

}  // namespace

void ToneRgbaRow_AVX2(uint8_t* rgba, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    if (pixels < 16) {
        ToneRgbaRow_C(rgba, pixels, curve, vignette);
        return;
    }
    const Row r{{_mm256_set1_epi16(curve.bend[0]), _mm256_set1_epi16(curve.bend[1]), _mm256_set1_epi16(curve.bend[2])},
                _mm256_set1_epi16(static_cast<int16_t>(vignette.row << 8)),
                _mm256_set1_epi16(static_cast<int16_t>(vignette.row)),
                vignette.pixelColumn,
                vignette.on(),
                vignette.row >= 256};
    const size_t last = pixels - 16;
    Pixels<1> tail;
    if (pixels % 16 != 0) {
        Pixels<1> in;
        Load<1>(rgba + 4 * last, in);
        ToneBlocks<1>(in, r, last, tail);
    }
    size_t p = 0;
    for (; p + 64 <= pixels; p += 64) ToneAt<4>(rgba, p, r);
    for (; p + 16 <= pixels; p += 16) ToneAt<1>(rgba, p, r);
    if (pixels % 16 != 0) Store<1>(rgba + 4 * last, tail);
}

}  // namespace nitrate::frontend
