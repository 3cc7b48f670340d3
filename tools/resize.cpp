/*
 * Resamples 8-bit RGB with stb_image_resize into a newly allocated picture and turns the library's
 * failure into a ToolError.
 */
#include "tools/resize.h"

#include <stb_image_resize.h>

#include "tools/tool_error.h"

namespace nitrate::tool {

frontend::RgbImage Resize(const uint8_t* rgb, int32_t sourceWidth, int32_t sourceHeight,
                          size_t sourceRowBytes, int32_t width, int32_t height) {
    frontend::RgbImage resized;
    resized.width = width;
    resized.height = height;
    // Widened before multiplying: 3 * 30000 * 30000 is 2.7 billion, more than int32_t holds.
    resized.rgb.resize(3 * static_cast<size_t>(width) * static_cast<size_t>(height));
    // The output stride of 0 means rows without gaps, 3 * width bytes each.
    if (!stbir_resize_uint8_srgb(rgb, sourceWidth, sourceHeight, static_cast<int>(sourceRowBytes),
                                 resized.rgb.data(), width, height, 0, 3, STBIR_ALPHA_CHANNEL_NONE, 0)) {
        throw ToolError("cannot resize a " + std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight) +
                        " picture");
    }
    return resized;
}

}  // namespace nitrate::tool
