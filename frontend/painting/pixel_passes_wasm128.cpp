// The pixel passes with WebAssembly SIMD, 16 pixels at a time (the tone of
// packed pixels and their turning into 4-byte pixels have files of their own).
#include "frontend/painting/pixel_passes_kernels.h"

namespace nitrate::frontend {

const PixelPasses kPixelPassesWasm128 = {ToneRow_WASM128, VignetteRowTwin, RgbaToRgbTwin, RgbToRgba_WASM128, ToneRgbaRowTwin, "simd128"};

}  // namespace nitrate::frontend
