#include "frontend/vignette.h"

#include "frontend/pixel_loops.h"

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

// Taken at pixel centres, so both sides match: n = 4 gives -0.75, -0.25, 0.25 and 0.75.
double Across(int32_t i, int32_t n) { return (2.0 * i + 1.0) / n - 1.0; }

// Column factor, then row factor: both at most 256, so each product fits
// in 16 bits and the loop vectorizes at that width.
NITRATE_PIXEL_LOOP
void Darken(uint8_t* row, const uint16_t* column, uint16_t rowFactor, size_t bytes) {
    for (size_t k = 0; k < bytes; ++k) {
        const auto inColumn = static_cast<uint16_t>((row[k] * column[k]) >> 8);
        row[k] = static_cast<uint8_t>((inColumn * rowFactor) >> 8);
    }
}

}  // namespace

Vignette::Vignette(double strength, int32_t width, int32_t height) : width_(width) {
    strength = std::clamp(strength, 0.0, 1.0);
    if (strength == 0.0 || width <= 0 || height <= 0) return;
    columnFactor_.resize(3 * static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
        std::fill_n(columnFactor_.begin() + 3 * x, 3, Falloff(strength, Across(x, width)));
    }
    rowFactor_.resize(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) rowFactor_[y] = Falloff(strength, Across(y, height));
}

void Vignette::ApplyToRow(uint8_t* row, int32_t y) const {
    Darken(row, columnFactor_.data(), rowFactor_[static_cast<size_t>(y)], 3 * static_cast<size_t>(width_));
}

void Vignette::Apply(uint8_t* rgb) const {
    if (!on()) return;
    const size_t rowBytes = 3 * static_cast<size_t>(width_);
    for (size_t y = 0; y < rowFactor_.size(); ++y) ApplyToRow(rgb + y * rowBytes, static_cast<int32_t>(y));
}

}  // namespace nitrate::frontend
