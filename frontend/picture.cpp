#include "frontend/picture.h"

#include <cstring>

#include "frontend/pixel_loops.h"

namespace nitrate::frontend {

namespace {

// Sixteen pixels at a time with the compilers' portable vector shuffles,
// which each target turns into its own byte shuffles (SSSE3 and AVX2 on x86,
// SIMD128 in the browser); the last pixels one by one.
// Vectors pass by reference: on a 32-bit x86 baseline without SSE, passing
// them by value would be a calling convention of its own.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

void Load(Bytes16& v, const uint8_t* p) { std::memcpy(&v, p, sizeof v); }

void Store(uint8_t* p, const Bytes16& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

NITRATE_PIXEL_LOOP
void RgbaToRgb(const uint8_t* rgba, uint8_t* rgb, size_t pixels) {
    size_t p = 0;
    for (; p + 16 <= pixels; p += 16) {
        const uint8_t* from = rgba + 4 * p;
        uint8_t* to = rgb + 3 * p;
        Bytes16 a, b, c, d;
        Load(a, from);
        Load(b, from + 16);
        Load(c, from + 32);
        Load(d, from + 48);
        Store(to, __builtin_shufflevector(a, b, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20));
        Store(to + 16, __builtin_shufflevector(b, c, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25));
        Store(to + 32, __builtin_shufflevector(c, d, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30));
    }
    for (; p < pixels; ++p) std::memcpy(rgb + 3 * p, rgba + 4 * p, 3);
}

NITRATE_PIXEL_LOOP
void RgbToRgba(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels) {
    const Bytes16 alpha = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    size_t p = 0;
    for (; p + 16 <= pixels; p += 16) {
        const uint8_t* from = rgb + 3 * p;
        const uint8_t* alphas = alphaFrom + 4 * p;
        uint8_t* to = rgba + 4 * p;
        Bytes16 a, b, c;
        Load(a, from);
        Load(b, from + 16);
        Load(c, from + 32);
        // Each pixel's three bytes spread to four; the fourth comes from the
        // frame the alpha is kept from.
        const Bytes16 spread[4] = {
            __builtin_shufflevector(a, a, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0),
            __builtin_shufflevector(a, b, 12, 13, 14, 0, 15, 16, 17, 0, 18, 19, 20, 0, 21, 22, 23, 0),
            __builtin_shufflevector(b, c, 8, 9, 10, 0, 11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0),
            __builtin_shufflevector(c, c, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0)};
        for (int v = 0; v < 4; ++v) {
            Bytes16 kept;
            Load(kept, alphas + 16 * v);
            Store(to + 16 * v, (spread[v] & ~alpha) | (kept & alpha));
        }
    }
    for (; p < pixels; ++p) {
        std::memcpy(rgba + 4 * p, rgb + 3 * p, 3);
        rgba[4 * p + 3] = alphaFrom[4 * p + 3];
    }
}

}  // namespace nitrate::frontend
