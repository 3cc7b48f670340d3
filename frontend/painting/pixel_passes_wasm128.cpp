// The pixel passes with WebAssembly SIMD, 16 pixels at a time.
#include "frontend/painting/pixel_passes_kernels.h"

namespace nitrate::frontend {

const PixelPasses kPixelPassesWasm128 = {ToneRowTwin, VignetteRowTwin, RgbaToRgbTwin, RgbToRgbaTwin, ToneRgbaRowTwin, "simd128"};

}  // namespace nitrate::frontend
