#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontend/painting/picture.h"

namespace nitrate::tool {

using frontend::RgbaImage;
using frontend::RgbImage;

// Decides from a PNG's header, before any pixel is read, whether to go on:
// throws ToolError to refuse a size.
using SizeCheck = std::function<void(int32_t width, int32_t height)>;

// Any PNG (palette, grey, 16-bit, interlaced, with alpha) as 8-bit RGB, alpha
// composited onto black; or as 8-bit RGBA. The stored values are taken as
// they are, without the file's colour chunks; 16-bit channels are scaled.
// A header claiming more pixels than the file can hold is refused before
// anything is allocated, and so is one that `check` refuses. From a file's
// bytes (`name` is for the messages), or read from a file.
RgbImage PngRgbOf(const std::string& bytes, const std::string& name, const SizeCheck& check = {});
RgbaImage ReadPngRgba(const std::string& path, const SizeCheck& check = {});
RgbaImage PngRgbaOf(const std::string& bytes, const std::string& name, const SizeCheck& check = {});

// Written once, at a fast compression level, under a temporary name and
// renamed into place, so a failed write never leaves a half-written file.
void WritePngRgb(const std::string& path, const RgbImage& image);
void WriteFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace nitrate::tool
