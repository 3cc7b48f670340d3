#pragma once

#include "frontend/painting/picture.h"

namespace nitrate::frontend {

// A 640x480 landscape drawn in code, so that the preview needs no file.
RgbImage BuiltInPicture();

}  // namespace nitrate::frontend
