#include "tools/png_io.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "tools/clean_stop.h"
#include "tools/picture_io.h"
#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

// Deflate never packs more than 1032 bytes into one, so a file shorter than
// its rows over 1032 cannot hold the picture its header claims.
constexpr uint64_t kDeflateMostRatio = 1032;

void OnError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

enum class Layout { Rgb, Rgba };

// Everything between setjmp and the end of reading uses only objects made
// before setjmp, so a longjmp from libpng skips no destructor.
bool Decode(FILE* file, Layout layout, std::string& error, std::vector<uint8_t>& pixels, std::vector<uint8_t>& rowBuffer,
            std::vector<png_bytep>& rows, int32_t& width, int32_t& height) {
    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    if (structs.png == nullptr) throw ToolError("cannot start the PNG reader");
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) throw ToolError("cannot start the PNG reader");
    png_structp png = structs.png;
    png_infop info = structs.info;
    if (setjmp(png_jmpbuf(png))) return false;

    png_init_io(png, file);
    png_read_info(png, info);
    width = static_cast<int32_t>(png_get_image_width(png, info));
    height = static_cast<int32_t>(png_get_image_height(png, info));

    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (!alpha && layout == Layout::Rgba) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // The stored values, as a game blits them: colour chunks (gAMA, cHRM,
    // iCCP) are not applied, as the tuner page decodes without the
    // browser's colour conversion, so both see the same bytes.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t channels = layout == Layout::Rgba ? 4 : 3;
    const size_t rowBytes = channels * static_cast<size_t>(width);
    pixels.resize(rowBytes * static_cast<size_t>(height));
    const bool compose = alpha && layout == Layout::Rgb;
    if (!compose) {
        rows.resize(static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * rowBytes;
        png_read_image(png, rows.data());
        return true;
    }
    // Alpha onto black, a row at a time, unless interlacing spreads a row
    // over several passes.
    const size_t fullRow = 4 * static_cast<size_t>(width);
    const int32_t bufferedRows = passes > 1 ? height : 1;
    rowBuffer.resize(fullRow * static_cast<size_t>(bufferedRows));
    rows.resize(static_cast<size_t>(bufferedRows));
    for (int32_t y = 0; y < bufferedRows; ++y) rows[y] = rowBuffer.data() + static_cast<size_t>(y) * fullRow;
    auto composite = [&](const uint8_t* from, uint8_t* to) {
        for (int32_t x = 0; x < width; ++x, from += 4, to += 3) {
            for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((from[c] * from[3] + 127) / 255);
        }
    };
    if (passes > 1) {
        png_read_image(png, rows.data());
        for (int32_t y = 0; y < height; ++y) composite(rows[y], pixels.data() + static_cast<size_t>(y) * rowBytes);
    } else {
        for (int32_t y = 0; y < height; ++y) {
            png_read_row(png, rows[0], nullptr);
            composite(rows[0], pixels.data() + static_cast<size_t>(y) * rowBytes);
        }
    }
    return true;
}

std::vector<uint8_t> ReadPng(const std::string& bytes, const std::string& path, Layout layout, const SizeCheck& check,
                             int32_t& width, int32_t& height) {
    const uint64_t fileSize = bytes.size();
    // The signature, then the header chunk, which always comes first: read
    // by hand, so that the size is known before libpng allocates anything.
    unsigned char start[26] = {};
    const size_t got = std::min(bytes.size(), sizeof start);
    std::memcpy(start, bytes.data(), got);
    if (got < 8 || png_sig_cmp(start, 0, 8) != 0) throw ToolError(path + ": not a PNG picture");
    if (got < sizeof start || std::memcmp(start + 12, "IHDR", 4) != 0) {
        throw ToolError(path + ": broken PNG picture (no header)");
    }
    const auto bigEndian = [&](size_t at) {
        return uint32_t{start[at]} << 24 | uint32_t{start[at + 1]} << 16 | uint32_t{start[at + 2]} << 8 | start[at + 3];
    };
    const uint32_t claimedWidth = bigEndian(16), claimedHeight = bigEndian(20);
    if (claimedWidth > INT32_MAX || claimedHeight > INT32_MAX) {
        throw ToolError(path + ": broken PNG picture (impossible size)");
    }
    width = static_cast<int32_t>(claimedWidth);
    height = static_cast<int32_t>(claimedHeight);
    if (check) check(width, height);
    // At least a bit per pixel and a filter byte per row, however it is coded.
    const uint64_t leastRawBytes = uint64_t{claimedHeight} * (1 + (uint64_t{claimedWidth} + 7) / 8);
    if (fileSize * kDeflateMostRatio < leastRawBytes) {
        throw ToolError(path + ": claims a " + std::to_string(width) + "x" + std::to_string(height) +
                        " picture, more than its " + std::to_string(fileSize) + " bytes can hold");
    }
    // libpng reads from a stream: the bytes in memory as one.
    const File file(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
    if (!file) throw ToolError(path + ": cannot read (" + std::strerror(errno) + ")");
    std::string error;
    std::vector<uint8_t> pixels, rowBuffer;
    std::vector<png_bytep> rows;
    if (!Decode(file.get(), layout, error, pixels, rowBuffer, rows, width, height)) {
        throw ToolError(path + ": broken PNG picture (" + error + ")");
    }
    return pixels;
}

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

bool Encode(FILE* file, const RgbImage& image, std::string& error, std::vector<png_bytep>& rows) {
    WriteStructs structs;
    structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    if (structs.png == nullptr) throw ToolError("cannot start the PNG writer");
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) throw ToolError("cannot start the PNG writer");
    png_structp png = structs.png;
    png_infop info = structs.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // Grain leaves little for deflate to find: its fastest level and one
    // cheap row filter lose a few percent of size and save most of the time.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

RgbImage PngRgbOf(const std::string& bytes, const std::string& name, const SizeCheck& check) {
    RgbImage image;
    image.rgb = ReadPng(bytes, name, Layout::Rgb, check, image.width, image.height);
    return image;
}

RgbaImage ReadPngRgba(const std::string& path, const SizeCheck& check) {
    return PngRgbaOf(ReadWholeFile(path), path, check);
}

RgbaImage PngRgbaOf(const std::string& bytes, const std::string& name, const SizeCheck& check) {
    RgbaImage image;
    image.rgba = ReadPng(bytes, name, Layout::Rgba, check, image.width, image.height);
    return image;
}

namespace {

// Writes `produce`'s output under path + ".part", then renames it into place;
// a stop on the way removes the part.
template <typename Produce>
void WriteAtomically(const std::string& path, Produce produce) {
    const Temporary part(path + ".part");
    const std::string& temporary = part.path();
    File file(std::fopen(temporary.c_str(), "wb"));
    if (!file) throw ToolError(path + ": cannot write (" + std::strerror(errno) + ")");
    std::string problem;
    errno = 0;
    const bool produced = produce(file.get(), problem);
    // What the system said, where it said something: "No space left on
    // device" rather than libpng's "Write Error".
    const int writeError = std::ferror(file.get()) ? errno : 0;
    const bool closed = std::fclose(file.release()) == 0;
    if (!produced || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (writeError != 0) {
            problem = std::strerror(writeError);
        } else if (problem.empty() || !closed) {
            problem = std::strerror(errno);
        }
        std::remove(temporary.c_str());
        throw ToolError(path + ": cannot write (" + problem + ")");
    }
}

}  // namespace

void WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    WriteAtomically(path, [&](FILE* file, std::string&) { return std::fwrite(data, 1, size, file) == size; });
}

void WritePngRgb(const std::string& path, const RgbImage& image) {
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    const size_t rowBytes = 3 * static_cast<size_t>(image.width);
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(image.rgb.data() + y * rowBytes);
    WriteAtomically(path, [&](FILE* file, std::string& problem) {
        return Encode(file, image, problem, rows) && std::ferror(file) == 0;
    });
}

}  // namespace nitrate::tool
