#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/painting/picture.h"

namespace nitrate::tool {

// A part of a packed RGB picture resampled to `width` x `height`, with the
// averaging done in linear light so that grain and fine lines keep their
// brightness when shrunk.
frontend::RgbImage Resize(const uint8_t* rgb, int32_t sourceWidth, int32_t sourceHeight,
                          size_t sourceRowBytes, int32_t width, int32_t height);

}  // namespace nitrate::tool
