// Compiled with -msimd128; in the module the page loads where the browser
// validates WebAssembly SIMD.
#include <wasm_simd128.h>

#include "effect/weave_row_tail.h"

namespace nitrate {
namespace {

v128_t Load(const void* p) { return wasm_v128_load(p); }

// The lane arithmetic of the SSE2 twin (see there), with WebAssembly's
// rounding average and saturating add.
v128_t Blend(v128_t own, v128_t shifted, v128_t oddMask, v128_t half) {
    const v128_t bias = wasm_i8x16_splat(-128);
    v128_t mean = wasm_u8x16_avgr(own, shifted);
    mean = wasm_i8x16_sub(mean, wasm_v128_and(wasm_v128_xor(own, shifted), oddMask));
    return wasm_v128_xor(wasm_i8x16_add_sat(wasm_v128_xor(mean, bias), half), bias);
}

void WholeVectors(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count) {
    const uint8_t* const oddMask = offsets.oddMask;
    const int8_t* const half = offsets.half;
    for (size_t k = 0; k < count; k += 16) {
        wasm_v128_store(dst + k, Blend(Load(dst + k), Load(src + k), Load(oddMask + k), Load(half + k)));
    }
}

void PartialVector(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t rest) {
    const v128_t own = Load(dst);
    const v128_t keep = Load(kKeepFirst + 32 - rest);
    const v128_t out = Blend(own, Load(src), Load(offsets.oddMask), Load(offsets.half));
    wasm_v128_store(dst, wasm_v128_bitselect(out, own, keep));
}

// The fourth byte of each pixel keeps the own picture's value.
void RgbaVector(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const uint8_t* oddMask, const int8_t* half) {
    const v128_t alpha = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
    const v128_t mine = Load(own);
    wasm_v128_store(out, wasm_v128_bitselect(mine, Blend(mine, Load(shifted), Load(oddMask), Load(half)), alpha));
}

}  // namespace

void WeaveRow_WASM128(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                      size_t slack) {
    RunWithTail<16, WholeVectors, PartialVector>(dst, src, offsets, count, slack);
}

void WeaveRgbaRow_WASM128(uint8_t* out, const uint8_t* own, const uint8_t* shifted,
                          const WeaveRowOffsets& offsets, size_t pixels) {
    RunRgbaRow<16, RgbaVector>(out, own, shifted, offsets, pixels);
}

}  // namespace nitrate
