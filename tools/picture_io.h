#pragma once

#include <string>

#include "tools/png_io.h"

namespace nitrate::tool {

// A PNG, JPEG or WebP picture as 8-bit RGB, recognised by its content, not
// its name, alpha composited onto black. The size is checked (`check`)
// before any pixel is decoded; a file that cannot be read or decoded is a
// ToolError that names why. JPEG photos come out as a photo viewer shows
// them: turned upright by their EXIF orientation, CMYK and grey as RGB.
RgbImage ReadPicture(const std::string& path, const SizeCheck& check = {});
// The same from a file's bytes; `name` is for the messages.
RgbImage PictureOf(const std::string& bytes, const std::string& name, const SizeCheck& check = {});

// The decoders, each on its own.
RgbImage JpegRgbOf(const std::string& bytes, const std::string& name, const SizeCheck& check = {});
RgbImage WebpRgbOf(const std::string& bytes, const std::string& name, const SizeCheck& check = {});

// A file's bytes, with messages that name what is wrong: missing, a
// folder, empty, unreadable.
std::string ReadWholeFile(const std::string& path);

}  // namespace nitrate::tool
