#pragma once

#include <cstdint>
#include <vector>

namespace nitrate::frontend {

// The darkened gate of an old projector: brightness falls off towards the
// edges and most in the corners. Strength 0 leaves the picture alone, 1 is
// a heavy vignette. Built once per picture size.
class Vignette {
public:
    Vignette() = default;
    Vignette(double strength, int32_t width, int32_t height);

    bool on() const { return !rowFactor_.empty(); }
    // Darkens one row of the picture (3 bytes a pixel) in place.
    void ApplyToRow(uint8_t* row, int32_t y) const;
    void Apply(uint8_t* rgb) const;

private:
    int32_t width_ = 0;
    // Separable falloff: a byte's factor is its column's times its row's,
    // both in 1/256ths, the column's spread over the pixel's three bytes.
    std::vector<uint16_t> columnFactor_;
    std::vector<uint16_t> rowFactor_;
};

}  // namespace nitrate::frontend
