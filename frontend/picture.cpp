#include "frontend/picture.h"

namespace nitrate::frontend {

void RgbaToRgb(const uint8_t* rgba, uint8_t* rgb, size_t pixels) {
    for (size_t p = 0; p < pixels; ++p) {
        rgb[3 * p] = rgba[4 * p];
        rgb[3 * p + 1] = rgba[4 * p + 1];
        rgb[3 * p + 2] = rgba[4 * p + 2];
    }
}

void RgbToRgba(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels) {
    for (size_t p = 0; p < pixels; ++p) {
        rgba[4 * p] = rgb[3 * p];
        rgba[4 * p + 1] = rgb[3 * p + 1];
        rgba[4 * p + 2] = rgb[3 * p + 2];
        rgba[4 * p + 3] = alphaFrom[4 * p + 3];
    }
}

}  // namespace nitrate::frontend
