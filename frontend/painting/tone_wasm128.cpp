// The tone of packed 3-byte pixels with WebAssembly SIMD, 8 pixels a step,
// every step exact:
// - brightness: the red and green bytes of 4 pixels spread to 16-bit
//   lanes by one swizzle and the blue bytes by another, straight from the
//   packed row, then two i32x4.dot_i16x8_s by the weights leave
//   77 r + 150 g and 29 b in each pixel's 32-bit lane;
// - the curve and the vignette in 16-bit lanes, one a pixel for each
//   channel: y + ((bend * arch) >> 8), then ((v * column) >> 8) * row >> 8
//   (the second step skipped where the row's factor is 256), each product
//   within 16 bits;
// - the channels narrowed to bytes and packed again by two shuffles into
//   24 bytes, stored as 16 and 8.
// Each step reads its 24 bytes as two loads of 16 at 0 and 12; a row's last
// pixels (where the second would pass its end) go through the reference.
#include <wasm_simd128.h>

#include "frontend/painting/pixel_passes.h"

namespace nitrate::frontend {

namespace {

struct Row {
    v128_t bend[3];
    v128_t row;
    const uint16_t* column;
    bool vignette, fullRow;
};

// y = (77 r + 150 g + 29 b + 128) >> 8 of the 4 pixels in the first 12
// bytes, one a 32-bit lane.
[[gnu::always_inline]] inline v128_t Brightness4(v128_t bytes) {
    const v128_t redGreen = wasm_i8x16_swizzle(
        bytes, wasm_i8x16_const(0, -128, 1, -128, 3, -128, 4, -128, 6, -128, 7, -128, 9, -128, 10, -128));
    const v128_t blue = wasm_i8x16_swizzle(
        bytes, wasm_i8x16_const(2, -128, -128, -128, 5, -128, -128, -128, 8, -128, -128, -128, 11, -128, -128, -128));
    constexpr int16_t r = kBrightnessWeights.red, g = kBrightnessWeights.green, b = kBrightnessWeights.blue;
    const v128_t sum = wasm_i32x4_add(wasm_i32x4_dot_i16x8(redGreen, wasm_i16x8_const(r, g, r, g, r, g, r, g)),
                                      wasm_i32x4_dot_i16x8(blue, wasm_i16x8_const(b, 0, b, 0, b, 0, b, 0)));
    return wasm_u32x4_shr(wasm_i32x4_add(sum, wasm_i32x4_const(128, 128, 128, 128)), 8);
}

[[gnu::always_inline]] inline void Tone8(uint8_t* rgb, const Row& r, size_t at) {
    const v128_t y = wasm_u16x8_narrow_i32x4(Brightness4(wasm_v128_load(rgb)), Brightness4(wasm_v128_load(rgb + 12)));
    const v128_t arch = wasm_u16x8_shr(wasm_i16x8_mul(y, wasm_i16x8_sub(wasm_i16x8_splat(255), y)), 7);
    const v128_t columns = r.vignette ? wasm_v128_load(r.column + at) : wasm_i16x8_splat(0);
    v128_t channel[3];
    for (int c = 0; c < 3; ++c) {
        v128_t v = wasm_i16x8_add(y, wasm_i16x8_shr(wasm_i16x8_mul(arch, r.bend[c]), 8));
        if (r.vignette) {
            v = wasm_u16x8_shr(wasm_i16x8_mul(v, columns), 8);
            if (!r.fullRow) v = wasm_u16x8_shr(wasm_i16x8_mul(v, r.row), 8);
        }
        channel[c] = v;
    }
    // Reds then greens, and the blues twice; packed byte k is channel k % 3
    // of pixel k / 3.
    const v128_t redGreen = wasm_u8x16_narrow_i16x8(channel[0], channel[1]);
    const v128_t blue = wasm_u8x16_narrow_i16x8(channel[2], channel[2]);
    wasm_v128_store(rgb, wasm_i8x16_shuffle(redGreen, blue, 0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19, 4, 12, 20, 5));
    wasm_v128_store64_lane(rgb + 16,
                           wasm_i8x16_shuffle(redGreen, blue, 13, 21, 6, 14, 22, 7, 15, 23, 0, 0, 0, 0, 0, 0, 0, 0), 0);
}

}  // namespace

void ToneRow_WASM128(uint8_t* rgb, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    const Row r{{wasm_i16x8_splat(curve.bend[0]), wasm_i16x8_splat(curve.bend[1]), wasm_i16x8_splat(curve.bend[2])},
                wasm_i16x8_splat(static_cast<int16_t>(vignette.row)),
                vignette.pixelColumn,
                vignette.on(),
                vignette.row >= 256};
    size_t p = 0;
    // The second load of a step reads 28 bytes from its start.
    for (; p + 10 <= pixels; p += 8) Tone8(rgb + 3 * p, r, p);
    ToneRow_C(rgb + 3 * p, pixels - p, curve, vignette.From(p));
}

}  // namespace nitrate::frontend
