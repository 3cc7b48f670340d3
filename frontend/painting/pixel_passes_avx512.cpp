// The pixel passes with AVX-512: 64 pixels at a time, their channels
// gathered and spread with VBMI's two-source byte permutes, the tone curve
// looked up in 256-byte tables held in registers, and the row's last
// pixels done with masked loads and stores that touch nothing past it. The
// tone of 4-byte pixels is tone_rgba_avx512.cpp's, in 16-bit lanes, which
// is faster than looking the curve up for them.
#include <array>
#include <cstring>

#include "effect/avx512_intrinsics.h"
#include "frontend/painting/pixel_passes.h"

namespace nitrate::frontend {

namespace {

using Bytes64 = std::array<uint8_t, 64>;

// Byte `at` of three registers read as one 192-byte row of 64 pixels.
struct Gather {
    __m512i fromFirstTwo;  // permutex2var indices into registers 0 and 1
    __m512i fromThird;     // permutexvar indices into register 2
    __mmask64 third;       // the lanes taken from register 2
};

template <typename Where>
Gather MakeGather(Where where) {
    Bytes64 firstTwo{}, third{};
    __mmask64 mask = 0;
    for (int lane = 0; lane < 64; ++lane) {
        const int at = where(lane);
        if (at >= 128) {
            mask |= __mmask64{1} << lane;
            third[lane] = static_cast<uint8_t>(at - 128);
        } else {
            firstTwo[lane] = static_cast<uint8_t>(at);
        }
    }
    Gather gather;
    std::memcpy(&gather.fromFirstTwo, firstTwo.data(), 64);
    std::memcpy(&gather.fromThird, third.data(), 64);
    gather.third = mask;
    return gather;
}

__m512i Apply(const Gather& gather, __m512i a, __m512i b, __m512i c) {
    return _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(a, gather.fromFirstTwo, b), gather.third,
                                        gather.fromThird, c);
}

// Channel c of 64 packed pixels, and packed chunk k of three channels.
struct Permutes {
    Gather channel[3];
    Gather packed[3];
    // 4-byte pixels to 3 (chunk k from registers k and k + 1) and back.
    __m512i dropAlpha[3];
    __m512i spread[4];
};

const Permutes& Tables() {
    static const Permutes permutes = [] {
        Permutes p;
        for (int c = 0; c < 3; ++c) p.channel[c] = MakeGather([c](int lane) { return 3 * lane + c; });
        for (int k = 0; k < 3; ++k) {
            // Output byte 64 k + lane is channel (64 k + lane) % 3 of pixel
            // (64 k + lane) / 3, found in the channel registers 0, 1 and 2.
            p.packed[k] = MakeGather([k](int lane) {
                const int at = 64 * k + lane;
                return 64 * (at % 3) + at / 3;
            });
            Bytes64 drop{};
            for (int lane = 0; lane < 64; ++lane) {
                const int out = 64 * k + lane;
                drop[lane] = static_cast<uint8_t>(4 * (out / 3) + out % 3 - 64 * k);
            }
            std::memcpy(&p.dropAlpha[k], drop.data(), 64);
        }
        for (int k = 0; k < 4; ++k) {
            // Output pixel 16 k + lane / 4 from the 48 bytes at 48 k, which
            // lie in registers k - 1 and k (or k alone).
            const int first = k == 0 ? 0 : k - 1;
            Bytes64 spread{};
            for (int lane = 0; lane < 64; ++lane) {
                const int at = lane % 4 == 3 ? 48 * k : 3 * (16 * k + lane / 4) + lane % 4;
                spread[lane] = static_cast<uint8_t>(at - 64 * first);
            }
            std::memcpy(&p.spread[k], spread.data(), 64);
        }
        return p;
    }();
    return permutes;
}

// The lanes of register k of a block that still belong to `bytes` bytes.
__mmask64 Within(size_t bytes, size_t k) {
    const size_t start = 64 * k;
    if (bytes >= start + 64) return ~__mmask64{0};
    if (bytes <= start) return 0;
    return (__mmask64{1} << (bytes - start)) - 1;
}

// Masked only at a row's end: masked stores are slow on some CPUs.
__m512i Load(const uint8_t* from, __mmask64 lanes) {
    return lanes == ~__mmask64{0} ? _mm512_loadu_si512(from) : _mm512_maskz_loadu_epi8(lanes, from);
}
void Store(uint8_t* to, __mmask64 lanes, __m512i v) {
    if (lanes == ~__mmask64{0}) {
        _mm512_storeu_si512(to, v);
    } else {
        _mm512_mask_storeu_epi8(to, lanes, v);
    }
}

// ((v * column) >> 8) * row >> 8 on 64 bytes, with 64 column factors.
__m512i Darken(__m512i v, const uint16_t* column, __mmask64 lanes, __m512i row) {
    const __mmask32 low = static_cast<__mmask32>(lanes), high = static_cast<__mmask32>(lanes >> 32);
    __m512i halves[2] = {_mm512_cvtepu8_epi16(_mm512_castsi512_si256(v)),
                         _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1))};
    const bool whole = lanes == ~__mmask64{0};
    const __m512i columns[2] = {whole ? _mm512_loadu_si512(column) : _mm512_maskz_loadu_epi16(low, column),
                                whole ? _mm512_loadu_si512(column + 32) : _mm512_maskz_loadu_epi16(high, column + 32)};
    for (int h = 0; h < 2; ++h) {
        halves[h] = _mm512_srli_epi16(_mm512_mullo_epi16(halves[h], columns[h]), 8);
        halves[h] = _mm512_srli_epi16(_mm512_mullo_epi16(halves[h], row), 8);
    }
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(halves[0])),
                              _mm512_cvtepi16_epi8(halves[1]), 1);
}

// Brightness of 64 pixels from their channels, as 64 bytes.
__m512i Brightness(const __m512i (&channel)[3]) {
    static const int16_t kWeight[3] = {kBrightnessWeights.red, kBrightnessWeights.green, kBrightnessWeights.blue};
    __m512i halves[2];
    for (int h = 0; h < 2; ++h) {
        __m512i sum = _mm512_set1_epi16(128);
        for (int c = 0; c < 3; ++c) {
            const __m256i bytes = h == 0 ? _mm512_castsi512_si256(channel[c]) : _mm512_extracti64x4_epi64(channel[c], 1);
            sum = _mm512_add_epi16(sum, _mm512_mullo_epi16(_mm512_cvtepu8_epi16(bytes), _mm512_set1_epi16(kWeight[c])));
        }
        halves[h] = _mm512_srli_epi16(sum, 8);
    }
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(halves[0])),
                              _mm512_cvtepi16_epi8(halves[1]), 1);
}

struct CurveRegisters {
    __m512i level[3][4];  // each channel's 256 levels in four registers
};

// The curve's level for each brightness: two 128-byte lookups, picked by
// the brightness's top bit.
__m512i LookUp(const __m512i (&level)[4], __m512i y) {
    const __m512i low = _mm512_permutex2var_epi8(level[0], y, level[1]);
    const __m512i high = _mm512_permutex2var_epi8(level[2], y, level[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(y), low, high);
}

void ToneBlock(uint8_t* rgb, size_t pixels, const CurveRegisters& curve, const VignetteRowFactors& vignette) {
    const Permutes& p = Tables();
    const size_t bytes = 3 * pixels;
    const __mmask64 lanes[3] = {Within(bytes, 0), Within(bytes, 1), Within(bytes, 2)};
    const __m512i in[3] = {Load(rgb, lanes[0]), Load(rgb + 64, lanes[1]), Load(rgb + 128, lanes[2])};
    __m512i channel[3];
    for (int c = 0; c < 3; ++c) channel[c] = Apply(p.channel[c], in[0], in[1], in[2]);
    const __m512i y = Brightness(channel);
    for (int c = 0; c < 3; ++c) channel[c] = LookUp(curve.level[c], y);
    for (int k = 0; k < 3; ++k) {
        __m512i out = Apply(p.packed[k], channel[0], channel[1], channel[2]);
        if (vignette.on()) out = Darken(out, vignette.byteColumn + 64 * k, lanes[k], _mm512_set1_epi16(static_cast<int16_t>(vignette.row)));
        Store(rgb + 64 * k, lanes[k], out);
    }
}

void ToneRow_AVX512(uint8_t* rgb, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    CurveRegisters registers;
    for (int c = 0; c < 3; ++c) {
        for (int part = 0; part < 4; ++part) registers.level[c][part] = _mm512_loadu_si512(curve.level[c] + 64 * part);
    }
    for (size_t p = 0; p < pixels; p += 64) {
        ToneBlock(rgb + 3 * p, pixels - p < 64 ? pixels - p : 64, registers, vignette.From(p));
    }
}

void VignetteRow_AVX512(uint8_t* rgb, size_t pixels, const VignetteRowFactors& vignette) {
    const size_t bytes = 3 * pixels;
    const __m512i row = _mm512_set1_epi16(static_cast<int16_t>(vignette.row));
    for (size_t k = 0; k < bytes; k += 64) {
        const __mmask64 lanes = Within(bytes - k, 0);
        Store(rgb + k, lanes, Darken(Load(rgb + k, lanes), vignette.byteColumn + k, lanes, row));
    }
}

void RgbaToRgb_AVX512(const uint8_t* rgba, uint8_t* rgb, size_t pixels) {
    const Permutes& p = Tables();
    for (size_t at = 0; at < pixels; at += 64) {
        const size_t count = pixels - at < 64 ? pixels - at : 64;
        __m512i in[4];
        for (size_t k = 0; k < 4; ++k) in[k] = Load(rgba + 4 * at + 64 * k, Within(4 * count, k));
        for (size_t k = 0; k < 3; ++k) {
            Store(rgb + 3 * at + 64 * k, Within(3 * count, k), _mm512_permutex2var_epi8(in[k], p.dropAlpha[k], in[k + 1]));
        }
    }
}

void RgbToRgba_AVX512(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels) {
    const Permutes& p = Tables();
    constexpr __mmask64 kAlpha = 0x8888888888888888ull;
    for (size_t at = 0; at < pixels; at += 64) {
        const size_t count = pixels - at < 64 ? pixels - at : 64;
        __m512i in[3];
        for (size_t k = 0; k < 3; ++k) in[k] = Load(rgb + 3 * at + 64 * k, Within(3 * count, k));
        for (size_t k = 0; k < 4; ++k) {
            const size_t first = k == 0 ? 0 : k - 1;
            const __m512i spread = _mm512_permutex2var_epi8(in[first], p.spread[k], in[first + 1 < 3 ? first + 1 : 2]);
            const __mmask64 lanes = Within(4 * count, k);
            const __m512i alpha = Load(alphaFrom + 4 * at + 64 * k, lanes & kAlpha);
            Store(rgba + 4 * at + 64 * k, lanes, _mm512_mask_blend_epi8(kAlpha, spread, alpha));
        }
    }
}

}  // namespace

const PixelPasses kPixelPassesAvx512 = {ToneRow_AVX512, VignetteRow_AVX512, RgbaToRgb_AVX512, RgbToRgba_AVX512, ToneRgbaRow_AVX512BW, "avx512"};

}  // namespace nitrate::frontend
