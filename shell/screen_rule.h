#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/screen.h"
#include "effect/specks.h"

namespace nitrate {

// Where the effect runs, the one rule for the plug-in and every host built
// on it: at least kMinimumScreenSide on a side (a scratch wraps at most
// once), at most kLargestScreenSide (what the specks' edge table covers),
// and a picture small enough for this build's pointer arithmetic.

// The largest picture, in bytes, this build's pointers can span.
inline constexpr uint64_t kLargestPictureBytes = static_cast<uint64_t>(PTRDIFF_MAX);

inline bool PictureFits(const ScreenGeometry& screen, uint64_t largestBytes) {
    if (screen.width < 0 || screen.height < 0) return false;
    const uint64_t bytes = uint64_t{kBytesPerPixel} * static_cast<uint64_t>(screen.width) *
                           static_cast<uint64_t>(screen.height);
    return bytes <= largestBytes;
}

inline bool ScreenUsable(const ScreenGeometry& screen) {
    return screen.width >= kMinimumScreenSide && screen.height >= kMinimumScreenSide &&
           screen.width <= kLargestScreenSide && screen.height <= kLargestScreenSide &&
           PictureFits(screen, kLargestPictureBytes);
}

}  // namespace nitrate
