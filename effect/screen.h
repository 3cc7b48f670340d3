#pragma once

#include <cstddef>
#include <cstdint>

namespace nitrate {

// The host's screen: `height` rows of `width` pixels, 3 bytes each, rows one
// after another with no gap.
struct ScreenGeometry {
    int32_t width = 0;
    int32_t height = 0;
};

// The effect only runs on screens at least this wide and high: below it a
// scratch could wrap more than once or have empty runs.
inline constexpr int32_t kMinimumScreenSide = 6;
inline constexpr int32_t kBytesPerPixel = 3;

// Rows are packed, so a row's bytes follow from the width alone.
inline size_t RowBytes(const ScreenGeometry& screen) {
    return kBytesPerPixel * static_cast<size_t>(static_cast<uint32_t>(screen.width));
}

inline size_t PictureBytes(const ScreenGeometry& screen) {
    return RowBytes(screen) * static_cast<size_t>(static_cast<uint32_t>(screen.height));
}

}  // namespace nitrate
