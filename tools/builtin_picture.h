#pragma once

#include "tools/image.h"

namespace nitrate::tool {

// A 640x480 landscape drawn in code, so that the preview needs no file.
RgbImage BuiltInPicture();

}  // namespace nitrate::tool
