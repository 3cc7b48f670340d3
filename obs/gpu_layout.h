#pragma once

#include <cstdint>

namespace nitrate::obs_film {

// The plan's words and the speck sheet lie in textures this many texels
// wide, row after row, as the GPU painter reads them.
inline constexpr int32_t kTableSide = 2048;
inline constexpr int32_t kTableSideBits = 11;
static_assert(int32_t{1} << kTableSideBits == kTableSide);

}  // namespace nitrate::obs_film
