#pragma once

#include <cstdint>
#include <vector>

#include "frontend/painting/pixel_passes.h"

namespace nitrate::frontend {

// The darkened gate of an old projector: brightness falls off towards the
// edges and most in the corners. Strength 0 leaves the picture alone, 1 is
// a heavy vignette. Built once per picture size.
class Vignette {
public:
    Vignette() = default;
    Vignette(double strength, int32_t width, int32_t height);

    bool on() const { return !rowFactor_.empty(); }
    // Row y's factors; none while off.
    VignetteRowFactors RowFactors(int32_t y) const;

private:
    // Separable falloff: a byte's factor is its column's times its row's,
    // both in 1/256ths.
    std::vector<uint16_t> pixelFactor_;
    std::vector<uint16_t> byteFactor_;  // the column's, for each of a pixel's three bytes
    std::vector<uint16_t> rowFactor_;
};

}  // namespace nitrate::frontend
