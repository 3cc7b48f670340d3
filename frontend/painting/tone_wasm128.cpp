// The tone of packed 3-byte pixels with WebAssembly SIMD, 8 pixels a step,
// every step exact:
// - brightness: the red and green bytes of 4 pixels spread to 16-bit
//   lanes by one swizzle and the blue bytes by another, straight from the
//   packed row, then two i32x4.dot_i16x8_s by the weights leave
//   77 r + 150 g and 29 b in each pixel's 32-bit lane; the sums of 8
//   pixels narrowed to 16-bit lanes (each at most 65280), then rounded;
// - the curve and the vignette in 16-bit lanes, one a pixel for each
//   channel: y + ((bend * arch) >> 8), then ((v * column) >> 8) * row >> 8
//   (the second step skipped where the row's factor is 256), each product
//   within 16 bits;
// - the red and green narrowed to bytes in one vector, and the 24 bytes
//   packed again from it and from the blues' low bytes, each half by two
//   one-source swizzles (whose constant indices a browser keeps in
//   registers, where it builds a two-source shuffle's anew each step),
//   stored as 16 and 8.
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

// 77 r + 150 g + 29 b of the 4 pixels in the first 12 bytes, one a 32-bit
// lane.
[[gnu::always_inline]] inline v128_t Sums4(v128_t bytes) {
    const v128_t redGreen = wasm_i8x16_swizzle(
        bytes, wasm_i8x16_const(0, -128, 1, -128, 3, -128, 4, -128, 6, -128, 7, -128, 9, -128, 10, -128));
    const v128_t blue = wasm_i8x16_swizzle(
        bytes, wasm_i8x16_const(2, -128, -128, -128, 5, -128, -128, -128, 8, -128, -128, -128, 11, -128, -128, -128));
    constexpr int16_t r = kBrightnessWeights.red, g = kBrightnessWeights.green, b = kBrightnessWeights.blue;
    return wasm_i32x4_add(wasm_i32x4_dot_i16x8(redGreen, wasm_i16x8_const(r, g, r, g, r, g, r, g)),
                          wasm_i32x4_dot_i16x8(blue, wasm_i16x8_const(b, 0, b, 0, b, 0, b, 0)));
}

[[gnu::always_inline]] inline void Tone8(uint8_t* rgb, const Row& r, size_t at) {
    const v128_t sums = wasm_u16x8_narrow_i32x4(Sums4(wasm_v128_load(rgb)), Sums4(wasm_v128_load(rgb + 12)));
    const v128_t y = wasm_u16x8_shr(wasm_i16x8_add(sums, wasm_i16x8_splat(128)), 8);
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
    // Reds then greens as bytes, and the blues' low bytes; packed byte k is
    // channel k % 3 of pixel k / 3 (every channel is at most 255).
    const v128_t redGreen = wasm_u8x16_narrow_i16x8(channel[0], channel[1]);
    const v128_t blue = channel[2];
    constexpr int8_t z = -128;  // a zero byte
    wasm_v128_store(rgb, wasm_v128_or(wasm_i8x16_swizzle(redGreen, wasm_i8x16_const(0, 8, z, 1, 9, z, 2, 10, z, 3, 11, z, 4, 12, z, 5)),
                                      wasm_i8x16_swizzle(blue, wasm_i8x16_const(z, z, 0, z, z, 2, z, z, 4, z, z, 6, z, z, 8, z))));
    wasm_v128_store64_lane(rgb + 16, wasm_v128_or(wasm_i8x16_swizzle(redGreen, wasm_i8x16_const(13, z, 6, 14, z, 7, 15, z, z, z, z, z, z, z, z, z)),
                                                  wasm_i8x16_swizzle(blue, wasm_i8x16_const(z, 10, z, z, 12, z, z, 14, z, z, z, z, z, z, z, z))), 0);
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
