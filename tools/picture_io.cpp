/*
 * Loads a picture file whole into memory, then picks a decoder by its leading bytes; failures
 * found here become a ToolError that starts with the path or name.
 */
#include "tools/picture_io.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <filesystem>
#include <fstream>

#include "tools/tool_error.h"

namespace nitrate::tool {

std::string ReadWholeFile(const std::string& path) {
    std::error_code failure;
    if (!std::filesystem::exists(path, failure)) throw ToolError(path + ": no such file");
    // Tested before opening, since on Linux a folder can be opened for reading and fails only once
    // it is read.
    if (std::filesystem::is_directory(path, failure)) throw ToolError(path + ": is a folder, not a picture");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ToolError(path + ": cannot read (" + std::strerror(errno) + ")");
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw ToolError(path + ": cannot read (" + std::strerror(errno) + ")");
    if (bytes.empty()) throw ToolError(path + ": is empty, not a picture");
    return bytes;
}

RgbImage ReadPicture(const std::string& path, const SizeCheck& check) {
    return PictureOf(ReadWholeFile(path), path, check);
}

RgbImage PictureOf(const std::string& bytes, const std::string& name, const SizeCheck& check) {
    // The first bytes tell the kind; the name does not.
    const auto startsWith = [&bytes](size_t at, std::string_view what) {
        // The length test comes first, as substr throws when `at` is past the end: 10 bytes
        // starting with RIFF give false for WEBP, which needs 12.
        return bytes.size() >= at + what.size() && std::string_view(bytes).substr(at, what.size()) == what;
    };
    if (startsWith(0, "\x89PNG\r\n\x1a\n")) return PngRgbOf(bytes, name, check);
    if (startsWith(0, "\xFF\xD8\xFF")) return JpegRgbOf(bytes, name, check);
    // RIFF also holds other kinds, such as WAV, so the tag after the 4-byte size must match too.
    if (startsWith(0, "RIFF") && startsWith(8, "WEBP")) return WebpRgbOf(bytes, name, check);
    throw ToolError(name + ": not a picture the tool reads (PNG, JPEG or WebP)");
}

}  // namespace nitrate::tool
