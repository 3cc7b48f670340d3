/*
 * Reads PNG pictures through libpng's simplified interface and writes files so that they appear
 * whole or not at all. Both readers share ReadPng and differ in the pixel format they ask for.
 * WritePngRgb encodes the whole picture in memory before WriteFileAtomically opens a file, so an
 * encoding error leaves the disk untouched. Failures are thrown as ToolError with the path in
 * front.
 */
#include "tools/image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

// Works in two steps: the header first, which gives the size to check, then the pixels. `width`
// and `height` are set only on success.
std::vector<uint8_t> ReadPng(const std::string& path, png_uint_32 format, int32_t& width,
                             int32_t& height) {
    png_image image;
    // libpng requires the structure to be zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        const std::string reason = image.message;
        png_image_free(&image);
        // Looked up only after the failure, to choose the clearer message.
        if (!std::filesystem::exists(path)) throw ToolError(path + ": no such file");
        throw ToolError(path + ": not a readable PNG picture (" + reason + ")");
    }
    // Set after the header is read, which fills in the file's own format. It tells libpng what to
    // convert to, and PNG_IMAGE_SIZE below depends on it.
    image.format = format;
    // Refused before the pixel buffer is allocated: a side of 32768 passes, 32769 does not.
    if (image.width > 1u << 15 || image.height > 1u << 15) {
        png_image_free(&image);
        throw ToolError(path + ": picture too large");
    }
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // Alpha is composited onto black when the format has no alpha channel.
    const png_color black{0, 0, 0};
    // A row stride of 0 means rows packed without gaps, the layout both picture types promise.
    if (!png_image_finish_read(&image, &black, pixels.data(), 0, nullptr)) {
        const std::string reason = image.message;
        png_image_free(&image);
        throw ToolError(path + ": broken PNG picture (" + reason + ")");
    }
    width = static_cast<int32_t>(image.width);
    height = static_cast<int32_t>(image.height);
    return pixels;
}

}  // namespace

RgbImage ReadPngRgb(const std::string& path) {
    RgbImage image;
    image.rgb = ReadPng(path, PNG_FORMAT_RGB, image.width, image.height);
    return image;
}

RgbaImage ReadPngRgba(const std::string& path) {
    RgbaImage image;
    image.rgba = ReadPng(path, PNG_FORMAT_RGBA, image.width, image.height);
    return image;
}

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    // Beside the target, so the rename stays within one directory. Until then an existing file at
    // `path` keeps its old content.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) throw ToolError(path + ": cannot write (" + std::strerror(errno) + ")");
    const bool written = std::fwrite(data, 1, size, file) == size;
    // Closing writes out what is still buffered, so its failure counts as a failed write. It is a
    // statement of its own so that the file is closed even when fwrite fell short.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Taken before the remove, which may change errno.
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        throw ToolError(path + ": cannot write (" + reason + ")");
    }
}

void WritePngRgb(const std::string& path, const RgbImage& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a buffer this call only works out the encoded size; the second one fills a buffer of
    // that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) {
        throw ToolError(path + ": cannot encode PNG (" + image.message + ")");
    }
    std::vector<uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, picture.rgb.data(), 0, nullptr)) {
        throw ToolError(path + ": cannot encode PNG (" + image.message + ")");
    }
    WriteFileAtomically(path, encoded.data(), size);
}

}  // namespace nitrate::tool
