#pragma once

#include <cstddef>
#include <cstdint>

namespace nitrate {

// The host's screen: `height` rows of `width` pixels, 3 bytes each, rows one
// after another with no gap.
struct ScreenGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes per row, 3 * width
};

// The effect only runs on screens at least this wide and high: below it a
// scratch could wrap more than once or have empty runs.
inline constexpr int32_t kMinimumScreenSide = 6;

inline size_t PictureBytes(const ScreenGeometry& screen) {
    return static_cast<size_t>(screen.stride) * static_cast<size_t>(screen.height);
}

}  // namespace nitrate
