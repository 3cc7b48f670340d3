#pragma once

#include <cstdint>
#include <vector>

namespace nitrate::tool {

// The orientations of EXIF (1 to 8): how a stored picture is turned and
// mirrored to be shown upright. Quarter turns clockwise are 6, 3 and 8.
constexpr int kUpright = 1;
constexpr int kTurnedClockwise[4] = {kUpright, 6, 3, 8};

// `from`, packed RGB of width x height, as shown in `orientation`, into
// `to` (its width and height change places for 5 to 8). `to` is reused, so
// a caller that turns every frame allocates once.
void Reorient(const std::vector<uint8_t>& from, int32_t width, int32_t height, int orientation,
              std::vector<uint8_t>& to);

}  // namespace nitrate::tool
