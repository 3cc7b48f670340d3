#include "frontend/painting/vignette.h"

#include <algorithm>
#include <cmath>

namespace nitrate::frontend {

namespace {

// 256 in the middle, falling with the fourth power of the distance from it
// (t from -1 at one edge to 1 at the other).
uint16_t Falloff(double strength, double t) {
    const double t2 = t * t;
    return static_cast<uint16_t>(std::lround(256.0 * (1.0 - strength * 0.7 * t2 * t2)));
}

double Across(int32_t i, int32_t n) { return (2.0 * i + 1.0) / n - 1.0; }

}  // namespace

Vignette::Vignette(double strength, int32_t width, int32_t height) {
    strength = std::clamp(strength, 0.0, 1.0);
    if (!(strength > 0.0) || width <= 0 || height <= 0) return;
    pixelFactor_.resize(static_cast<size_t>(width));
    byteFactor_.resize(3 * static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
        pixelFactor_[static_cast<size_t>(x)] = Falloff(strength, Across(x, width));
        std::fill_n(byteFactor_.begin() + 3 * x, 3, pixelFactor_[static_cast<size_t>(x)]);
    }
    rowFactor_.resize(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) rowFactor_[static_cast<size_t>(y)] = Falloff(strength, Across(y, height));
}

VignetteRowFactors Vignette::RowFactors(int32_t y) const {
    if (!on()) return {};
    return {pixelFactor_.data(), byteFactor_.data(), rowFactor_[static_cast<size_t>(y)]};
}

}  // namespace nitrate::frontend
