// The pixel passes with AVX2. Byte shuffles stay within 16-byte lanes, so
// the tone treats two groups of 16 pixels side by side, one a lane; the
// conversions move whole 4-byte words across lanes first. What is left of
// a row goes through the one-lane kernels and the reference.
#include <immintrin.h>

#include <array>
#include <cstring>

#include "frontend/painting/pixel_passes_kernels.h"

namespace nitrate::frontend {

namespace {

using Bytes32 = std::array<int8_t, 32>;

__m256i FromBytes(const Bytes32& bytes) {
    __m256i v;
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

// The same 16-byte shuffle in both lanes; -1 (0x80) makes a zero.
template <typename Where>
__m256i LaneShuffle(Where where) {
    Bytes32 bytes{};
    for (int lane = 0; lane < 32; ++lane) bytes[lane] = static_cast<int8_t>(where(lane % 16));
    return FromBytes(bytes);
}

struct Shuffles {
    // channel[c][k]: channel c's bytes from chunk k of a lane's 48 bytes.
    __m256i channel[3][3];
    // packed[k][c]: chunk k of the packed pixels from channel c.
    __m256i packed[3][3];
    __m256i dropAlpha;  // 16 bytes of 4 pixels to 12, in each lane
    __m256i spread;     // 12 bytes of 4 pixels to 16, in each lane
};

const Shuffles& Tables() {
    static const Shuffles shuffles = [] {
        Shuffles s;
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) {
                s.channel[c][k] = LaneShuffle([c, k](int i) {
                    const int at = 3 * i + c;
                    return at / 16 == k ? at % 16 : -1;
                });
                s.packed[k][c] = LaneShuffle([c, k](int i) {
                    const int at = 16 * k + i;
                    return at % 3 == c ? at / 3 : -1;
                });
            }
        }
        s.dropAlpha = LaneShuffle([](int i) { return i < 12 ? 4 * (i / 3) + i % 3 : -1; });
        s.spread = LaneShuffle([](int i) { return i % 4 == 3 ? -1 : 3 * (i / 4) + i % 4; });
        return s;
    }();
    return shuffles;
}

__m256i Or3(__m256i a, __m256i b, __m256i c) { return _mm256_or_si256(_mm256_or_si256(a, b), c); }

// Two 16-bit halves of a lane's bytes: pixels 0-7 and 8-15 of each group.
void Widen(__m256i bytes, __m256i (&halves)[2]) {
    const __m256i zero = _mm256_setzero_si256();
    halves[0] = _mm256_unpacklo_epi8(bytes, zero);
    halves[1] = _mm256_unpackhi_epi8(bytes, zero);
}

// Column factors in the halves' order: pixels 0-7 of both groups, then 8-15.
__m256i Factors(const uint16_t* column, int half) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 8 * half))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 16 + 8 * half)), 1);
}

// Two groups of 16 pixels: bytes 0-47 in the first lanes, 48-95 in the second.
void ToneTwoGroups(uint8_t* rgb, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    const Shuffles& s = Tables();
    const auto load = [rgb](int at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgb + at)); };
    const __m256i a = load(0), b = load(32), c = load(64);
    // Chunk k of both groups: 16 k and 48 + 16 k.
    const __m256i chunk[3] = {_mm256_permute2x128_si256(a, b, 0x30), _mm256_permute2x128_si256(a, c, 0x21),
                              _mm256_permute2x128_si256(b, c, 0x30)};
    __m256i channel[3][2];
    for (int ch = 0; ch < 3; ++ch) {
        Widen(Or3(_mm256_shuffle_epi8(chunk[0], s.channel[ch][0]), _mm256_shuffle_epi8(chunk[1], s.channel[ch][1]),
                  _mm256_shuffle_epi8(chunk[2], s.channel[ch][2])),
              channel[ch]);
    }
    __m256i toned[3];
    for (int h = 0; h < 2; ++h) {
        constexpr BrightnessWeights w = kBrightnessWeights;
        __m256i y = _mm256_add_epi16(_mm256_mullo_epi16(channel[0][h], _mm256_set1_epi16(w.red)),
                                     _mm256_mullo_epi16(channel[1][h], _mm256_set1_epi16(w.green)));
        y = _mm256_add_epi16(y, _mm256_mullo_epi16(channel[2][h], _mm256_set1_epi16(w.blue)));
        y = _mm256_srli_epi16(_mm256_add_epi16(y, _mm256_set1_epi16(128)), 8);
        const __m256i arch = _mm256_srli_epi16(_mm256_mullo_epi16(y, _mm256_sub_epi16(_mm256_set1_epi16(255), y)), 7);
        for (int ch = 0; ch < 3; ++ch) {
            __m256i v = _mm256_add_epi16(y, _mm256_srai_epi16(_mm256_mullo_epi16(arch, _mm256_set1_epi16(curve.bend[ch])), 8));
            if (vignette.on()) {
                v = _mm256_srli_epi16(_mm256_mullo_epi16(v, Factors(vignette.pixelColumn, h)), 8);
                v = _mm256_srli_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(static_cast<int16_t>(vignette.row))), 8);
            }
            channel[ch][h] = v;
        }
    }
    for (int ch = 0; ch < 3; ++ch) toned[ch] = _mm256_packus_epi16(channel[ch][0], channel[ch][1]);
    __m256i out[3];
    for (int k = 0; k < 3; ++k) {
        out[k] = Or3(_mm256_shuffle_epi8(toned[0], s.packed[k][0]), _mm256_shuffle_epi8(toned[1], s.packed[k][1]),
                     _mm256_shuffle_epi8(toned[2], s.packed[k][2]));
    }
    // Back to bytes 0-31, 32-63 and 64-95.
    const auto store = [rgb](int at, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb + at), v); };
    store(0, _mm256_permute2x128_si256(out[0], out[1], 0x20));
    store(32, _mm256_permute2x128_si256(out[2], out[0], 0x30));
    store(64, _mm256_permute2x128_si256(out[1], out[2], 0x31));
}

void ToneRow_AVX2(uint8_t* rgb, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    size_t p = 0;
    for (; p + 32 <= pixels; p += 32) ToneTwoGroups(rgb + 3 * p, curve, vignette.From(p));
    ToneRowTwin(rgb + 3 * p, pixels - p, curve, vignette.From(p));
}

void VignetteRow_AVX2(uint8_t* rgb, size_t pixels, const VignetteRowFactors& vignette) {
    const __m256i row = _mm256_set1_epi16(static_cast<int16_t>(vignette.row));
    // 32 bytes at a time, in steps of 32 pixels so that the rest starts at a pixel.
    const size_t whole = 3 * (pixels / 32 * 32);
    for (size_t k = 0; k < whole; k += 32) {
        __m256i halves[2];
        for (int h = 0; h < 2; ++h) {
            const auto* column = reinterpret_cast<const __m256i*>(vignette.byteColumn + k + 16 * h);
            halves[h] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + k + 16 * h)));
            halves[h] = _mm256_srli_epi16(_mm256_mullo_epi16(halves[h], _mm256_loadu_si256(column)), 8);
            halves[h] = _mm256_srli_epi16(_mm256_mullo_epi16(halves[h], row), 8);
        }
        // Packing works lane by lane: put the 64-bit quarters back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(halves[0], halves[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb + k), packed);
    }
    VignetteRowTwin(rgb + whole, pixels - whole / 3, vignette.From(whole / 3));
}

void RgbaToRgb_AVX2(const uint8_t* rgba, uint8_t* rgb, size_t pixels) {
    const __m256i drop = Tables().dropAlpha;
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    size_t p = 0;
    for (; p + 8 <= pixels; p += 8) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * p));
        const __m256i out = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(in, drop), gather);
        // 24 bytes: 16 and 8, and nothing past them.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 3 * p), _mm256_castsi256_si128(out));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rgb + 3 * p + 16), _mm256_extracti128_si256(out, 1));
    }
    RgbaToRgb_C(rgba + 4 * p, rgb + 3 * p, pixels - p);
}

void RgbToRgba_AVX2(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels) {
    const __m256i spread = Tables().spread;
    const __m256i scatter = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    size_t p = 0;
    for (; p + 8 <= pixels; p += 8) {
        // 24 bytes, read as 16 and 8.
        const __m256i in = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * p))),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rgb + 3 * p + 16)), 1);
        const __m256i pixelsOut = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(in, scatter), spread);
        const __m256i alpha = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alphaFrom + 4 * p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * p), _mm256_blendv_epi8(pixelsOut, alpha, alphaMask));
    }
    RgbToRgba_C(rgb + 3 * p, alphaFrom + 4 * p, rgba + 4 * p, pixels - p);
}

}  // namespace

const PixelPasses kPixelPassesAvx2 = {ToneRow_AVX2, VignetteRow_AVX2, RgbaToRgb_AVX2, RgbToRgba_AVX2, ToneRgbaRow_AVX2, "avx2"};

}  // namespace nitrate::frontend
