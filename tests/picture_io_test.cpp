// The tool's picture readers on small files of every kind, each written
// here with its own library and compared with the same picture decoded
// another way (by ffmpeg, or by turning the upright decode).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <webp/encode.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/settings/settings.h"
#include "tools/picture_io.h"
#include "tools/tool_error.h"

namespace nitrate::tool {
namespace {

namespace fs = std::filesystem;

// Unequal sides make a sideways turn show as swapped width and height. The gradient's factors rely
// on this size: at x = 47 and y = 31 the channels reach 235 and 217, and the third falls no lower
// than 255 - 141 - 31 = 83, so no colour wraps round a byte.
constexpr int32_t kWidth = 48, kHeight = 32;

// Pixels are interleaved and packed, top row first. One channel grows with x, the next with y, and
// the third falls with both, so a swapped channel, a mirrored picture or a turned one gives
// clearly different values.
std::vector<uint8_t> Gradient(int channels) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight * channels));
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[static_cast<size_t>((y * kWidth + x) * channels)];
            p[0] = static_cast<uint8_t>(x * 5);
            if (channels > 1) p[1] = static_cast<uint8_t>(y * 7);
            if (channels > 2) p[2] = static_cast<uint8_t>(255 - x * 3 - y);
            // Three upright bands of alpha: clear for x 0 to 7, half for 8 to 15, opaque from 16
            // on. Compositing is thus tried at both ends and in between.
            if (channels > 3) p[3] = static_cast<uint8_t>(x < 8 ? 0 : x < 16 ? 128 : 255);
        }
    }
    return pixels;
}

// An APP1 marker with an EXIF orientation.
std::vector<uint8_t> ExifOrientation(int orientation) {
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    // The entry must join its IFD before it is initialised: libexif takes the byte order from the
    // parent and leaves an entry without one untouched, with no data for the orientation to be
    // written into.
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
    unsigned char* data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &data, &size);
    // The saved block already begins with the Exif header, so it can go into the marker as it is.
    // libexif allocates it and the caller frees it, hence the copy first.
    std::vector<uint8_t> marker(data, data + size);
    std::free(data);
    // The IFD holds its own reference to the entry, so this drops only the one from
    // exif_entry_new; releasing the data drops the other.
    exif_entry_unref(entry);
    exif_data_unref(exif);
    return marker;
}

enum class JpegKind { Baseline, Progressive, Grey, Cmyk };

// An orientation of 0 writes no EXIF at all. Any other value is stored unchecked, so callers can
// also write values outside 1 to 8, up to the 65535 a 16-bit short holds.
void WriteJpeg(const std::string& path, JpegKind kind, int orientation = 0) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error handler has to be in place before the compressor is created, as creating it can
    // already report an error.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&info, file);
    info.image_width = kWidth;
    info.image_height = kHeight;
    const int channels = kind == JpegKind::Grey ? 1 : kind == JpegKind::Cmyk ? 4 : 3;
    info.input_components = channels;
    info.in_color_space = kind == JpegKind::Grey ? JCS_GRAYSCALE : kind == JpegKind::Cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. Quality and progression
    // change what the defaults filled in, so they come after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (kind == JpegKind::Progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes extra markers only between the start of compression and the first scanline.
    if (orientation != 0) {
        const auto exif = ExifOrientation(orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    std::vector<uint8_t> pixels = Gradient(kind == JpegKind::Cmyk ? 3 : channels);
    if (kind == JpegKind::Cmyk) {
        // Adobe's inverted inks, as libjpeg marks CMYK files: the colour
        // channels as they are, no black.
        std::vector<uint8_t> inks(static_cast<size_t>(kWidth * kHeight * 4));
        for (size_t p = 0; p < inks.size() / 4; ++p) {
            // With inverted inks 255 means no ink, so each colour is ink times black over 255. The
            // pixel at x = 10, y = 2 has inks 50, 14, 223 and black 255, and shows as RGB 50, 14,
            // 223: the same gradient as the RGB files.
            for (int c = 0; c < 3; ++c) inks[4 * p + c] = pixels[3 * p + c];
            inks[4 * p + 3] = 255;
        }
        // The rows below step by four bytes a pixel for CMYK, so the three-channel gradient must
        // be replaced before they are written.
        pixels = inks;
    }
    // jpeg_write_scanlines moves next_scanline on, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &pixels[static_cast<size_t>(info.next_scanline) * kWidth * channels];
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the last of the data to the file, so the file is closed only after it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

void WriteWebp(const std::string& path, bool lossless, bool alpha) {
    const auto pixels = Gradient(alpha ? 4 : 3);
    uint8_t* encoded = nullptr;
    size_t size = 0;
    // The fourth argument is the bytes in a row, three or four a pixel. The simple lossless
    // encoder may change colours under fully clear pixels; that does not show once they are
    // composited onto black.
    if (lossless) {
        size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), kWidth, kHeight, kWidth * 4, &encoded)
                     : WebPEncodeLosslessRGB(pixels.data(), kWidth, kHeight, kWidth * 3, &encoded);
    } else {
        size = alpha ? WebPEncodeRGBA(pixels.data(), kWidth, kHeight, kWidth * 4, 95, &encoded)
                     : WebPEncodeRGB(pixels.data(), kWidth, kHeight, kWidth * 3, 95, &encoded);
    }
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // a reader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(encoded), static_cast<std::streamsize>(size));
    WebPFree(encoded);
}

// The same file decoded by ffmpeg, as RGB (alpha composited onto black).
std::vector<uint8_t> FfmpegRgb(const std::string& path) {
    const std::string raw = path + ".rgba";
    const std::string command =
        "ffmpeg -v error -y -i " + frontend::ShellWord(path) + " -f rawvideo -pix_fmt rgba " + frontend::ShellWord(raw);
    // A failed run is reported here without stopping. If it left no raw file, the result is empty,
    // and LargestDifference then gives 256 against a decoded picture.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(raw, std::ios::binary);
    const std::vector<uint8_t> rgba{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    fs::remove(raw);
    std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
    for (size_t p = 0; p < rgba.size() / 4; ++p) {
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 =
        // 100. Opaque pixels keep their value and clear ones become 0.
        for (int c = 0; c < 3; ++c) rgb[3 * p + c] = static_cast<uint8_t>((rgba[4 * p + c] * rgba[4 * p + 3] + 127) / 255);
    }
    return rgb;
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Two bytes differ by 255 at most, so 256 fails whatever tolerance a test allows. This also
    // covers a wrong height where a test compares only the width.
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // files.
        folder_ = fs::temp_directory_path() /
                  ("nitrate-picture-test-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    fs::path folder_;
};

TEST_F(PictureFiles, JpegsOfEveryKindReadAsFfmpegReadsThem) {
    const struct {
        const char* name;
        JpegKind kind;
    } kinds[] = {{"baseline", JpegKind::Baseline}, {"progressive", JpegKind::Progressive},
                 {"grey", JpegKind::Grey}, {"cmyk", JpegKind::Cmyk}};
    for (auto k : kinds) {
        const std::string path = Path(std::string(k.name) + ".jpg");
        WriteJpeg(path, k.kind);
        const RgbImage image = ReadPicture(path);
        EXPECT_EQ(image.width, kWidth) << k.name;
        EXPECT_EQ(image.height, kHeight) << k.name;
        // Decoders differ a little in their IDCT, chroma upsampling and colour
        // conversion; a swapped channel or a wrong ink differs by far more.
        EXPECT_LE(LargestDifference(image.rgb, FfmpegRgb(path)), 12) << k.name;
        // A grey file has one channel, which the reader must spread over three. Red and blue are
        // compared exactly, as the tolerance above would let a slight tint through.
        if (k.kind == JpegKind::Grey) {
            for (size_t p = 0; p < image.rgb.size(); p += 3) ASSERT_EQ(image.rgb[p], image.rgb[p + 2]) << "grey";
        }
    }
}

TEST_F(PictureFiles, JpegsAreTurnedUprightByTheirExifOrientation) {
    WriteJpeg(Path("upright.jpg"), JpegKind::Baseline);
    const RgbImage upright = ReadPicture(Path("upright.jpg"));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string path = Path("turned" + std::to_string(orientation) + ".jpg");
        WriteJpeg(path, JpegKind::Baseline, orientation);
        const RgbImage image = ReadPicture(path);
        // Orientations 5 to 8 swap the axes, so the 48x32 file is shown as 32x48.
        const bool sideways = orientation >= 5;
        ASSERT_EQ(image.width, sideways ? kHeight : kWidth) << orientation;
        ASSERT_EQ(image.height, sideways ? kWidth : kHeight) << orientation;
        // Where the upright picture's top-left, top-right and bottom-left
        // corners land, as a viewer shows the file.
        const auto at = [&](int32_t x, int32_t y) { return &image.rgb[3 * (static_cast<size_t>(y) * image.width + x)]; };
        const auto upAt = [&](int32_t x, int32_t y) { return &upright.rgb[3 * (static_cast<size_t>(y) * kWidth + x)]; };
        // These are the last column and row of the turned picture, not the stored one. For
        // orientation 6, w = 31 and h = 47: the stored top-left shows at (31, 0), the top-right at
        // (31, 47) and the bottom-left at (0, 0). Three corners are enough to tell all eight turns
        // and mirrorings apart.
        const int32_t w = image.width - 1, h = image.height - 1;
        // The stored corners (0,0), (W-1,0), (0,H-1) shown where EXIF puts them.
        const int32_t spots[9][3][2] = {{},
                                        {{0, 0}, {w, 0}, {0, h}}, {{w, 0}, {0, 0}, {w, h}}, {{w, h}, {0, h}, {w, 0}},
                                        {{0, h}, {w, h}, {0, 0}}, {{0, 0}, {0, h}, {w, 0}}, {{w, 0}, {w, h}, {0, 0}},
                                        {{w, h}, {w, 0}, {0, h}}, {{0, h}, {0, 0}, {w, h}}};
        const int32_t stored[3][2] = {{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}};
        for (int corner = 0; corner < 3; ++corner) {
            const uint8_t* shown = at(spots[orientation][corner][0], spots[orientation][corner][1]);
            const uint8_t* expected = upAt(stored[corner][0], stored[corner][1]);
            // The comparison is exact because both files hold the same compressed pixels, and
            // turning only moves them.
            EXPECT_EQ(std::vector<uint8_t>(shown, shown + 3), std::vector<uint8_t>(expected, expected + 3))
                << "orientation " << orientation << " corner " << corner;
        }
    }
}

TEST_F(PictureFiles, JpegsWithAnOrientationOutsideExifsEightAreReadUpright) {
    WriteJpeg(Path("upright.jpg"), JpegKind::Baseline);
    const RgbImage upright = ReadPicture(Path("upright.jpg"));
    for (const int orientation : {9, 200, 65535}) {
        const std::string path = Path("odd" + std::to_string(orientation) + ".jpg");
        WriteJpeg(path, JpegKind::Baseline, orientation);
        const RgbImage image = ReadPicture(path);
        EXPECT_EQ(image.width, kWidth) << orientation;
        EXPECT_EQ(image.height, kHeight) << orientation;
        EXPECT_TRUE(image.rgb == upright.rgb) << orientation;
    }
}

TEST_F(PictureFiles, WebpsLossyLosslessAndWithAlphaReadAsFfmpegReadsThem) {
    // Plain lossless must match exactly. With alpha, one step is left for rounding in the
    // compositing; the lossy kinds get the same 12 as the JPEGs.
    const struct {
        const char* name;
        bool lossless, alpha;
        int tolerance;
    } kinds[] = {{"lossless", true, false, 0}, {"lossless-alpha", true, true, 1}, {"lossy", false, false, 12},
                 {"lossy-alpha", false, true, 12}};
    for (auto k : kinds) {
        const std::string path = Path(std::string(k.name) + ".webp");
        WriteWebp(path, k.lossless, k.alpha);
        const RgbImage image = ReadPicture(path);
        EXPECT_EQ(image.width, kWidth) << k.name;
        EXPECT_LE(LargestDifference(image.rgb, FfmpegRgb(path)), k.tolerance) << k.name;
    }
}

TEST_F(PictureFiles, SizesAreCheckedBeforeDecodingAndBrokenFilesNamed) {
    WriteJpeg(Path("a.jpg"), JpegKind::Baseline);
    WriteWebp(Path("a.webp"), true, false);
    for (const char* name : {"a.jpg", "a.webp"}) {
        try {
            // The size callback refuses by throwing, and its error must come out of ReadPicture
            // unchanged. The 48x32 in the message shows that it was given the file's real size.
            ReadPicture(Path(name), [](int32_t width, int32_t height) {
                throw ToolError("refused " + std::to_string(width) + "x" + std::to_string(height));
            });
            ADD_FAILURE() << name << " was decoded";
        } catch (const ToolError& error) {
            EXPECT_EQ(std::string(error.what()), "refused 48x32") << name;
        }
    }
    // Truncated or corrupt files are errors that say so, not grey pictures.
    std::ifstream jpeg(Path("a.jpg"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(jpeg), std::istreambuf_iterator<char>()};
    // libjpeg only warns when its data ends early and fills in the rest, so the reader itself has
    // to make this an error.
    std::ofstream(Path("cut.jpg"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // The size field fits the file: 0x30 is 48, the 8 bytes from WEBP on plus the 40 that follow,
    // so only the contents are broken.
    const std::string riff("RIFF\x30\0\0\0WEBPVP8 ", 16);
    std::ofstream(Path("noise.webp"), std::ios::binary) << riff << std::string(40, 'x');
    std::ofstream(Path("text.png"), std::ios::binary) << "hello";
    // A 12-bit JPEG, as some medical and camera files are: its frame header
    // (after the marker FFC0 and its length) says 12 bits a sample.
    std::string deep = bytes;
    const size_t frame = deep.find("\xFF\xC0");
    // Stops the test before npos is used as an index below.
    ASSERT_NE(frame, std::string::npos);
    deep[frame + 1] = '\xC1';  // an extended one, which 12 bits need
    // The marker's two bytes and the length's two come first, so the sample depth is the fifth
    // byte: FF C0 00 11 08 becomes FF C1 00 11 0C. Only the header changes; the reader has to
    // refuse the file by what it declares.
    deep[frame + 4] = 12;
    std::ofstream(Path("deep.jpg"), std::ios::binary) << deep;
    const struct {
        const char* name;
        const char* message;
    } broken[] = {{"cut.jpg", "broken JPEG picture"}, {"noise.webp", "broken WebP picture"},
                  {"text.png", "not a picture the tool reads (PNG, JPEG or WebP)"},
                  {"deep.jpg", "deep.jpg: a 12-bit JPEG, which this tool does not read (only 8-bit ones); make an "
                               "8-bit copy first"}};
    for (auto b : broken) {
        try {
            ReadPicture(Path(b.name));
            ADD_FAILURE() << b.name << " was read";
        } catch (const ToolError& error) {
            // Only part of the message has to match, so the reader may put more around it, such as
            // the file's name.
            EXPECT_NE(std::string(error.what()).find(b.message), std::string::npos) << b.name << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace nitrate::tool
