#pragma once

// Included only by the vector twins of the pixel passes, each built with its
// own instruction set. Everything has internal linkage, so no inline copy
// built with wider instructions can leak into another twin.
//
// The kernels are written once with the compilers' portable 16-byte vectors
// and shuffles (pshufb on x86, i8x16.shuffle in WebAssembly), 16 pixels at
// a time. What is left of a row after those blocks goes through the
// reference, so nothing is read or written past either end of a row.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "frontend/painting/pixel_passes.h"

// The 16-bit halves are wider than a 16-byte register and pass between
// these internal functions, which all inline: the warning about how such
// vectors would pass between separately built code does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace nitrate::frontend {
namespace {

typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Words16 __attribute__((vector_size(32)));  // one a pixel of a block
typedef int16_t SignedWords16 __attribute__((vector_size(32)));

// Where output byte k comes from: input `source` (0 or 1) at byte `at`;
// `at` -1 for a byte whose value does not matter.
struct From {
    int source;
    int at;
};

template <typename Pick, size_t... K>
Bytes16 Shuffle(Bytes16 a, Bytes16 b, Pick, std::index_sequence<K...>) {
    constexpr auto index = [](size_t k) {
        const From from = Pick{}(static_cast<int>(k));
        return from.at < 0 ? -1 : 16 * from.source + from.at;
    };
    return __builtin_shufflevector(a, b, index(K)...);
}

// Output byte k from `Pick{}(k)`, for a captureless, constant `pick`.
template <typename Pick>
Bytes16 Pick2(Bytes16 a, Bytes16 b, Pick pick) {
    return Shuffle(a, b, pick, std::make_index_sequence<16>{});
}

inline Bytes16 Load16(const uint8_t* from) {
    Bytes16 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void Store16(uint8_t* to, const Bytes16& v) { std::memcpy(to, &v, sizeof v); }

// One channel of 16 packed pixels (48 bytes in three chunks).
template <int kChannel>
Bytes16 Channel(const Bytes16 (&chunk)[3]) {
    // First from the first two chunks, then the third over it.
    const Bytes16 firstTwo = Pick2(chunk[0], chunk[1], [](int k) {
        const int at = 3 * k + kChannel;
        return at < 32 ? From{at / 16, at % 16} : From{0, -1};
    });
    return Pick2(firstTwo, chunk[2], [](int k) {
        const int at = 3 * k + kChannel;
        return at < 32 ? From{0, k} : From{1, at - 32};
    });
}

// Chunk `kChunk` of three channels packed again, 3 bytes a pixel.
template <int kChunk>
Bytes16 Packed(const Bytes16& r, const Bytes16& g, const Bytes16& b) {
    const Bytes16 redGreen = Pick2(r, g, [](int k) {
        const int at = 16 * kChunk + k;
        return at % 3 == 2 ? From{0, -1} : From{at % 3, at / 3};
    });
    return Pick2(redGreen, b, [](int k) {
        const int at = 16 * kChunk + k;
        return at % 3 == 2 ? From{1, at / 3} : From{0, k};
    });
}

inline Words16 Widen(const Bytes16& v) { return __builtin_convertvector(v, Words16); }
inline Bytes16 Narrow(const Words16& v) { return __builtin_convertvector(v, Bytes16); }

inline Words16 LoadWords(const uint16_t* from) {
    Words16 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

// ((v * column) >> 8) * row >> 8, each product within 16 bits.
inline Words16 Darken(const Words16& v, const Words16& column, uint16_t row) { return (((v * column) >> 8) * row) >> 8; }

// The toned channels of 16 pixels from their red, green and blue.
inline void ToneChannels(const Bytes16 (&channels)[3], const ToneCurve& curve, const VignetteRowFactors& vignette,
                         Bytes16 (&toned)[3]) {
    const Words16 red = Widen(channels[0]), green = Widen(channels[1]), blue = Widen(channels[2]);
    // Pixel k of the block is element k of every 16-bit vector.
    constexpr BrightnessWeights w = kBrightnessWeights;
    const Words16 y = (red * w.red + green * w.green + blue * w.blue + 128) >> 8;
    const SignedWords16 arch = __builtin_convertvector((y * (255 - y)) >> 7, SignedWords16);
    const SignedWords16 brightness = __builtin_convertvector(y, SignedWords16);
    for (int c = 0; c < 3; ++c) {
        Words16 channel = __builtin_convertvector(brightness + ((arch * curve.bend[c]) >> 8), Words16);
        if (vignette.on()) channel = Darken(channel, LoadWords(vignette.pixelColumn), vignette.row);
        toned[c] = Narrow(channel);
    }
}

inline void ToneBlock(uint8_t* rgb, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    const Bytes16 chunk[3] = {Load16(rgb), Load16(rgb + 16), Load16(rgb + 32)};
    Bytes16 toned[3];
    ToneChannels({Channel<0>(chunk), Channel<1>(chunk), Channel<2>(chunk)}, curve, vignette, toned);
    Store16(rgb, Packed<0>(toned[0], toned[1], toned[2]));
    Store16(rgb + 16, Packed<1>(toned[0], toned[1], toned[2]));
    Store16(rgb + 32, Packed<2>(toned[0], toned[1], toned[2]));
}

inline void ToneRowTwin(uint8_t* rgb, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    size_t p = 0;
    for (; p + 16 <= pixels; p += 16) ToneBlock(rgb + 3 * p, curve, vignette.From(p));
    ToneRow_C(rgb + 3 * p, pixels - p, curve, vignette.From(p));
}

// One channel of 16 pixels at 4 bytes (64 bytes in four chunks): pixel k
// lies in chunk k / 4.
template <int kChannel>
Bytes16 RgbaChannel(const Bytes16 (&chunk)[4]) {
    const Bytes16 firstHalf = Pick2(chunk[0], chunk[1], [](int k) {
        return k < 8 ? From{k / 4, 4 * (k % 4) + kChannel} : From{0, -1};
    });
    const Bytes16 secondHalf = Pick2(chunk[2], chunk[3], [](int k) {
        return k < 8 ? From{0, -1} : From{(k - 8) / 4, 4 * (k % 4) + kChannel};
    });
    return Pick2(firstHalf, secondHalf, [](int k) { return From{k < 8 ? 0 : 1, k}; });
}

// Chunk `kChunk` of 16 pixels at 4 bytes from their three channels, each
// pixel's fourth byte from `original`.
template <int kChunk>
Bytes16 RgbaPacked(const Bytes16& r, const Bytes16& g, const Bytes16& b, const Bytes16& original) {
    const Bytes16 redGreen = Pick2(r, g, [](int k) { return k % 4 < 2 ? From{k % 4, 4 * kChunk + k / 4} : From{0, -1}; });
    const Bytes16 withBlue = Pick2(redGreen, b, [](int k) {
        return k % 4 == 2 ? From{1, 4 * kChunk + k / 4} : From{0, k};
    });
    return Pick2(withBlue, original, [](int k) { return From{k % 4 == 3 ? 1 : 0, k}; });
}

inline void ToneRgbaBlock(uint8_t* rgba, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    const Bytes16 chunk[4] = {Load16(rgba), Load16(rgba + 16), Load16(rgba + 32), Load16(rgba + 48)};
    Bytes16 toned[3];
    ToneChannels({RgbaChannel<0>(chunk), RgbaChannel<1>(chunk), RgbaChannel<2>(chunk)}, curve, vignette, toned);
    Store16(rgba, RgbaPacked<0>(toned[0], toned[1], toned[2], chunk[0]));
    Store16(rgba + 16, RgbaPacked<1>(toned[0], toned[1], toned[2], chunk[1]));
    Store16(rgba + 32, RgbaPacked<2>(toned[0], toned[1], toned[2], chunk[2]));
    Store16(rgba + 48, RgbaPacked<3>(toned[0], toned[1], toned[2], chunk[3]));
}

inline void ToneRgbaRowTwin(uint8_t* rgba, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    size_t p = 0;
    for (; p + 16 <= pixels; p += 16) ToneRgbaBlock(rgba + 4 * p, curve, vignette.From(p));
    ToneRgbaRow_C(rgba + 4 * p, pixels - p, curve, vignette.From(p));
}

inline void VignetteRowTwin(uint8_t* rgb, size_t pixels, const VignetteRowFactors& vignette) {
    const size_t bytes = 3 * pixels;
    size_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        Store16(rgb + k, Narrow(Darken(Widen(Load16(rgb + k)), LoadWords(vignette.byteColumn + k), vignette.row)));
    }
    for (; k < bytes; ++k) {
        rgb[k] = static_cast<uint8_t>((((rgb[k] * vignette.byteColumn[k]) >> 8) * vignette.row) >> 8);
    }
}

// Chunk `kChunk` of 16 pixels at 3 bytes, from the same pixels at 4:
// output byte 16 c + k is channel (16 c + k) % 3 of pixel (16 c + k) / 3,
// which lies in input chunks c and c + 1.
template <int kChunk>
Bytes16 Dropped(const Bytes16 (&in)[4]) {
    return Pick2(in[kChunk], in[kChunk + 1], [](int k) {
        const int out = 16 * kChunk + k;
        const int at = 4 * (out / 3) + out % 3;
        return From{at / 16 - kChunk, at % 16};
    });
}

inline void RgbaToRgbTwin(const uint8_t* rgba, uint8_t* rgb, size_t pixels) {
    size_t p = 0;
    for (; p + 16 <= pixels; p += 16) {
        const uint8_t* from = rgba + 4 * p;
        const Bytes16 in[4] = {Load16(from), Load16(from + 16), Load16(from + 32), Load16(from + 48)};
        uint8_t* to = rgb + 3 * p;
        Store16(to, Dropped<0>(in));
        Store16(to + 16, Dropped<1>(in));
        Store16(to + 32, Dropped<2>(in));
    }
    RgbaToRgb_C(rgba + 4 * p, rgb + 3 * p, pixels - p);
}

// Chunk `kChunk` of 16 pixels at 4 bytes, the fourth left open: output byte
// k is channel k % 4 of pixel 4 c + k / 4, which lies in input chunks c - 1
// and c (chunk 0: only 0; chunk 3: only 2).
template <int kChunk>
Bytes16 Spread(const Bytes16 (&in)[3]) {
    constexpr int kFirst = kChunk == 0 ? 0 : kChunk - 1;
    constexpr int kSecond = kChunk == 3 ? 2 : kChunk;
    return Pick2(in[kFirst], in[kSecond], [](int k) {
        if (k % 4 == 3) return From{0, -1};
        const int at = 3 * (4 * kChunk + k / 4) + k % 4;
        return From{at / 16 - kFirst, at % 16};
    });
}

inline void RgbToRgbaTwin(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels) {
    const Bytes16 alphaMask = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    size_t p = 0;
    for (; p + 16 <= pixels; p += 16) {
        const uint8_t* from = rgb + 3 * p;
        const Bytes16 in[3] = {Load16(from), Load16(from + 16), Load16(from + 32)};
        const Bytes16 spread[4] = {Spread<0>(in), Spread<1>(in), Spread<2>(in), Spread<3>(in)};
        for (int c = 0; c < 4; ++c) {
            const Bytes16 kept = Load16(alphaFrom + 4 * p + 16 * c);
            Store16(rgba + 4 * p + 16 * c, (spread[c] & ~alphaMask) | (kept & alphaMask));
        }
    }
    RgbToRgba_C(rgb + 3 * p, alphaFrom + 4 * p, rgba + 4 * p, pixels - p);
}

}  // namespace
}  // namespace nitrate::frontend
