/*
 * Tones, darkens and converts rows of pixels in plain integer code, and picks the set of row
 * functions a process uses. The scalar functions form the reference table and also finish the
 * pixels that some vector twins leave at a row's end, so a change in rounding here must be made in
 * the twins too. Selection falls back to the reference where the CPU lacks the needed
 * instructions.
 */
#include "frontend/painting/pixel_passes.h"

#include <cstring>

#include "frontend/settings/tone.h"

namespace nitrate::frontend {

namespace {

// Shifts after each factor, dropping the fraction twice: 255 with column 200 and row 128 gives
// 199, then 99. Factors of at most 256 keep the result within a byte.
uint8_t Darken(int32_t value, uint16_t column, uint16_t row) {
    return static_cast<uint8_t>((((value * column) >> 8) * row) >> 8);
}

template <size_t kPixelBytes>
void ToneRow(uint8_t* row, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    for (size_t p = 0; p < pixels; ++p) {
        uint8_t* pixel = row + kPixelBytes * p;
        // Taken before the loop below overwrites the channels it is computed from.
        const int32_t y = Brightness(pixel[0], pixel[1], pixel[2]);
        for (int c = 0; c < 3; ++c) {
            const int32_t toned = ToneLevel(y, curve.bend[c]);
            pixel[c] = vignette.on() ? Darken(toned, vignette.pixelColumn[p], vignette.row) : static_cast<uint8_t>(toned);
        }
    }
}

}  // namespace

void ToneRow_C(uint8_t* rgb, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    ToneRow<3>(rgb, pixels, curve, vignette);
}

void ToneRgbaRow_C(uint8_t* rgba, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette) {
    ToneRow<4>(rgba, pixels, curve, vignette);
}

void VignetteRow_C(uint8_t* rgb, size_t pixels, const VignetteRowFactors& vignette) {
    // Reads the factors without asking on(), so a row with pixels needs a non-null byteColumn.
    for (size_t k = 0; k < 3 * pixels; ++k) rgb[k] = Darken(rgb[k], vignette.byteColumn[k], vignette.row);
}

void RgbaToRgb_C(const uint8_t* rgba, uint8_t* rgb, size_t pixels) {
    for (size_t p = 0; p < pixels; ++p) std::memcpy(rgb + 3 * p, rgba + 4 * p, 3);
}

void RgbToRgba_C(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels) {
    for (size_t p = 0; p < pixels; ++p) {
        std::memcpy(rgba + 4 * p, rgb + 3 * p, 3);
        // alphaFrom may be rgba itself, as the colour copy leaves the fourth byte alone.
        rgba[4 * p + 3] = alphaFrom[4 * p + 3];
    }
}

const PixelPasses kPixelPassesReference = {ToneRow_C, VignetteRow_C, RgbaToRgb_C, RgbToRgba_C, ToneRgbaRow_C, "c"};

const PixelPasses& PixelPassesFor(SimdLevel level) {
#if defined(NITRATE_X86_SIMD)
    __builtin_cpu_init();
#endif
    switch (level) {
#if defined(NITRATE_X86_SIMD)
        case SimdLevel::Sse2:
            // Byte shuffles came with SSSE3; an SSE2-only CPU takes the reference.
            return __builtin_cpu_supports("ssse3") ? kPixelPassesSsse3 : kPixelPassesReference;
        case SimdLevel::Avx2:
            return CpuSupports(level) ? kPixelPassesAvx2 : kPixelPassesReference;
#endif
#if defined(NITRATE_X86_64_SIMD)
        case SimdLevel::Avx512:
            // The byte permutes came with VBMI; AVX-512 without them takes AVX2's.
            return CpuSupports(level) && __builtin_cpu_supports("avx512vbmi") ? kPixelPassesAvx512
                                                                              : PixelPassesFor(SimdLevel::Avx2);
#endif
#if defined(NITRATE_WASM_SIMD)
        case SimdLevel::Wasm128:
            return kPixelPassesWasm128;
#endif
        default:
            return kPixelPassesReference;
    }
}

const PixelPasses& BestPixelPasses() {
    // Detection runs on the first call only; later calls reuse the bound table.
    static const PixelPasses& best = PixelPassesFor(DetectSimdLevel());
    return best;
}

}  // namespace nitrate::frontend
