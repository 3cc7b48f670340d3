#include "tools/picture_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/tool_error.h"

namespace nitrate::tool {

std::string ReadWholeFile(const std::string& path) {
    std::error_code failure;
    if (!std::filesystem::exists(path, failure)) throw ToolError(path + ": no such file");
    if (std::filesystem::is_directory(path, failure)) throw ToolError(path + ": is a folder, not a picture");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ToolError(path + ": cannot read (" + std::strerror(errno) + ")");
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw ToolError(path + ": cannot read (" + std::strerror(errno) + ")");
    if (bytes.empty()) throw ToolError(path + ": is empty, not a picture");
    return bytes;
}

RgbImage ReadPicture(const std::string& path, const SizeCheck& check) {
    // The first bytes tell the kind; the name does not.
    std::error_code failure;
    if (!std::filesystem::exists(path, failure)) throw ToolError(path + ": no such file");
    if (std::filesystem::is_directory(path, failure)) throw ToolError(path + ": is a folder, not a picture");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ToolError(path + ": cannot read (" + std::strerror(errno) + ")");
    char start[12] = {};
    file.read(start, sizeof start);
    const std::streamsize got = file.gcount();
    if (got == 0) throw ToolError(path + ": is empty, not a picture");
    if (got >= 8 && std::memcmp(start, "\x89PNG\r\n\x1a\n", 8) == 0) return ReadPngRgb(path, check);
    if (got >= 3 && std::memcmp(start, "\xFF\xD8\xFF", 3) == 0) return ReadJpegRgb(path, check);
    if (got >= 12 && std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "WEBP", 4) == 0) {
        return ReadWebpRgb(path, check);
    }
    throw ToolError(path + ": not a picture the tool reads (PNG, JPEG or WebP)");
}

}  // namespace nitrate::tool
