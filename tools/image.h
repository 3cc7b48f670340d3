#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nitrate::tool {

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

// Any PNG libpng reads (palette, grey, 16-bit, with alpha) comes out as 8-bit
// RGB, alpha composited onto black; or as 8-bit RGBA.
RgbImage ReadPngRgb(const std::string& path);
RgbaImage ReadPngRgba(const std::string& path);

// Written under a temporary name and renamed into place, so a failed write
// never leaves a half-written file.
void WritePngRgb(const std::string& path, const RgbImage& image);
void WriteFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace nitrate::tool
