// Packed 3-byte pixels to 4-byte ones with WebAssembly SIMD, 4 pixels a
// step: their 12 bytes spread by one swizzle from a single load, the fourth
// bytes taken from the pixels of `alphaFrom`. A step loads 16 bytes; a
// row's last pixels (where that would pass its end) go through the
// reference.
#include <wasm_simd128.h>

#include "frontend/painting/pixel_passes.h"

namespace nitrate::frontend {

void RgbToRgba_WASM128(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels) {
    const v128_t spread = wasm_i8x16_const(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const v128_t alpha = wasm_i32x4_const(-16777216, -16777216, -16777216, -16777216);  // 0xFF000000
    size_t p = 0;
    for (; p + 6 <= pixels; p += 4) {
        const v128_t colours = wasm_i8x16_swizzle(wasm_v128_load(rgb + 3 * p), spread);
        const v128_t kept = wasm_v128_and(wasm_v128_load(alphaFrom + 4 * p), alpha);
        wasm_v128_store(rgba + 4 * p, wasm_v128_or(colours, kept));
    }
    RgbToRgba_C(rgb + 3 * p, alphaFrom + 4 * p, rgba + 4 * p, pixels - p);
}

}  // namespace nitrate::frontend
