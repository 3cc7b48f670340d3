#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/weave_row.h"
#include "frontend/settings/tone_curve.h"

namespace nitrate::frontend {

// The per-pixel passes of our own hosts, as row functions like the weave
// row's: a plain reference (_C) and vector twins in files of their own,
// each built with its own instruction set and bit-identical to the
// reference. All arithmetic is integer, so every build and the page give
// the same bytes. Rows are packed, 3 bytes a pixel (4 with alpha).

// A vignette's factors for one row, in 1/256ths, each at most 256: the
// row's own, and the columns' across it, one a pixel and the same one a
// byte. All null for no vignette.
struct VignetteRowFactors {
    const uint16_t* pixelColumn = nullptr;
    const uint16_t* byteColumn = nullptr;
    uint16_t row = 0;
    bool on() const { return pixelColumn != nullptr; }
    VignetteRowFactors From(size_t pixel) const {
        return on() ? VignetteRowFactors{pixelColumn + pixel, byteColumn + 3 * pixel, row} : *this;
    }
};

// A pixel's brightness as the tone reads it: (77 r + 150 g + 29 b + 128)
// >> 8, the weights adding up to 256 so that white stays 255. Every twin
// and every other painter weighs the channels so.
struct BrightnessWeights {
    int32_t red, green, blue;
};
inline constexpr BrightnessWeights kBrightnessWeights{77, 150, 29};
inline constexpr int32_t Brightness(int32_t red, int32_t green, int32_t blue) {
    return (kBrightnessWeights.red * red + kBrightnessWeights.green * green + kBrightnessWeights.blue * blue + 128) >>
           8;
}

// Tones `pixels` pixels in place: their brightness y (Brightness), then
// each channel y + ((bend * ((y * (255 - y)) >> 7)) >> 8), which
// keeps black and white and takes mid-grey to the tone's colour. With a
// vignette, each channel then becomes ((v * column) >> 8) * row >> 8, as
// VignetteRow makes it.
using ToneRowFn = void (*)(uint8_t* rgb, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette);
// The same on 4-byte pixels, the fourth byte of each left as it is.
using ToneRgbaRowFn = void (*)(uint8_t* rgba, size_t pixels, const ToneCurve& curve,
                               const VignetteRowFactors& vignette);
// Darkens `pixels` pixels in place: each byte v becomes
// ((v * column) >> 8) * row >> 8.
using VignetteRowFn = void (*)(uint8_t* rgb, size_t pixels, const VignetteRowFactors& vignette);
// Four bytes a pixel to three, the fourth dropped.
using RgbaToRgbFn = void (*)(const uint8_t* rgba, uint8_t* rgb, size_t pixels);
// Three bytes a pixel to four, the fourth from the pixel of `alphaFrom`.
using RgbToRgbaFn = void (*)(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels);

struct PixelPasses {
    ToneRowFn tone;
    VignetteRowFn vignette;
    RgbaToRgbFn rgbaToRgb;
    RgbToRgbaFn rgbToRgba;
    ToneRgbaRowFn toneRgba;
    const char* name;
};

void ToneRow_C(uint8_t* rgb, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette);
void ToneRgbaRow_C(uint8_t* rgba, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette);
void VignetteRow_C(uint8_t* rgb, size_t pixels, const VignetteRowFactors& vignette);
void RgbaToRgb_C(const uint8_t* rgba, uint8_t* rgb, size_t pixels);
void RgbToRgba_C(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels);

// The twins; each file defines its level's set, or one pass of it.
#if defined(NITRATE_X86_SIMD)
void ToneRgbaRow_AVX2(uint8_t* rgba, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette);
extern const PixelPasses kPixelPassesSsse3;  // for the SSE2 level, on CPUs with SSSE3
extern const PixelPasses kPixelPassesAvx2;
#endif
#if defined(NITRATE_X86_64_SIMD)
extern const PixelPasses kPixelPassesAvx512;  // with AVX-512 VBMI's byte permutes
void ToneRgbaRow_AVX512BW(uint8_t* rgba, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette);
#endif
#if defined(NITRATE_WASM_SIMD)
void ToneRow_WASM128(uint8_t* rgb, size_t pixels, const ToneCurve& curve, const VignetteRowFactors& vignette);
void RgbToRgba_WASM128(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels);
extern const PixelPasses kPixelPassesWasm128;
#endif
extern const PixelPasses kPixelPassesReference;

// The passes for a vector level (see DetectSimdLevel): its twin where this
// build has it and this CPU runs it, the reference otherwise.
const PixelPasses& PixelPassesFor(SimdLevel level);
// The passes for the level this process runs at, picked once.
const PixelPasses& BestPixelPasses();

}  // namespace nitrate::frontend
