// The pixel passes with SSSE3's byte shuffles, 16 pixels at a time:
// the twin for the SSE2 level.
#include "frontend/painting/pixel_passes_kernels.h"

namespace nitrate::frontend {

const PixelPasses kPixelPassesSsse3 = {ToneRowTwin, VignetteRowTwin, RgbaToRgbTwin, RgbToRgbaTwin, ToneRgbaRowTwin, "ssse3"};

}  // namespace nitrate::frontend
