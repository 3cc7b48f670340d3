#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nitrate::frontend {

// 24-bit RGB, rows top to bottom without gaps: the host's picture layout.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// 32-bit RGBA with straight (not premultiplied) alpha.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Four bytes a pixel to the effect's three and back: hosts whose frames
// carry alpha (video filters, a browser's canvas) keep it as it came.
void RgbaToRgb(const uint8_t* rgba, uint8_t* rgb, size_t pixels);
void RgbToRgba(const uint8_t* rgb, const uint8_t* alphaFrom, uint8_t* rgba, size_t pixels);

}  // namespace nitrate::frontend
