/*
 * Forwards both pixel conversions to the pass set chosen for this process, so callers need not
 * name an instruction set.
 */
#include "frontend/painting/picture.h"

#include "frontend/painting/pixel_passes.h"

namespace nitrate::frontend {

void RgbaToRgb(const uint8_t* rgba, uint8_t* rgb, size_t pixels) { BestPixelPasses().rgbaToRgb(rgba, rgb, pixels); }

void RgbToRgba(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels) {
    BestPixelPasses().rgbToRgba(rgb, alphaFrom, rgba, pixels);
}

}  // namespace nitrate::frontend
