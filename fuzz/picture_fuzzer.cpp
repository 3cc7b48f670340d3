// Hands any bytes to the tool's picture readers (PNG, JPEG, WebP, told apart
// by their content), as a stranger's file would come, with the tool's size
// check and a pixel budget of the fuzzer's own in force. A picture that is
// read must have the size its header was allowed and a byte for every
// channel of every pixel; anything else must be refused as a ToolError.
// PNG chunks carry checksums, so after every mutation they are recomputed:
// otherwise almost every changed file would stop at the first bad one.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "frontend/settings/checks.h"
#include "tools/picture_io.h"
#include "tools/png_io.h"
#include "tools/tool_error.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using nitrate::tool::ToolError;

// Large enough for every path of the readers, small enough to decode fast.
constexpr int64_t kMostPixels = int64_t{1} << 20;

struct Allowed {
    int32_t width = 0, height = 0;
};
std::optional<Allowed> gAllowed;

void Fail(const char* what) {
    std::fprintf(stderr, "picture check failed: %s\n", what);
    std::abort();
}

void CheckSize(int32_t width, int32_t height) {
    if (const auto problem = nitrate::frontend::PictureSizeProblem(width, height)) throw ToolError(*problem);
    if (int64_t{width} * height > kMostPixels) throw ToolError("more pixels than the fuzzer decodes");
    gAllowed = Allowed{width, height};
}

// A JPEG turned upright by its orientation swaps its sides.
void CheckPicture(int32_t width, int32_t height, size_t bytes, size_t channels) {
    if (!gAllowed) Fail("a picture was decoded without its size being checked");
    const bool same = width == gAllowed->width && height == gAllowed->height;
    const bool turned = width == gAllowed->height && height == gAllowed->width;
    if (!same && !turned) Fail("the picture's size is not the one that was checked");
    if (bytes != channels * static_cast<size_t>(width) * static_cast<size_t>(height)) {
        Fail("the picture's pixels do not match its size");
    }
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t BigEndian(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// Every whole chunk gets the checksum of its type and data.
void FixPngChecksums(uint8_t* data, size_t size) {
    if (size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0) return;
    size_t at = sizeof kPngSignature;
    while (size - at >= 12) {
        const uint32_t length = BigEndian(data + at);
        if (length > size - at - 12) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, data + at + 4, 4 + length));
        uint8_t* stored = data + at + 8 + length;
        for (int i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + size_t{length};
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    FixPngChecksums(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    gAllowed.reset();
    try {
        const nitrate::tool::RgbImage picture = nitrate::tool::PictureOf(bytes, "input", CheckSize);
        CheckPicture(picture.width, picture.height, picture.rgb.size(), 3);
    } catch (const ToolError&) {
    }
    // Speck sheets are PNGs read with their alpha.
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
        gAllowed.reset();
        try {
            const nitrate::tool::RgbaImage sheet = nitrate::tool::PngRgbaOf(bytes, "input", CheckSize);
            CheckPicture(sheet.width, sheet.height, sheet.rgba.size(), 4);
        } catch (const ToolError&) {
        }
    }
    return 0;
}
