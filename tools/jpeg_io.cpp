// JPEG pictures through libjpeg-turbo, with the EXIF orientation from
// libexif.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/orientation.h"
#include "tools/picture_io.h"
#include "tools/tool_error.h"

namespace nitrate::tool {

namespace {

// `manager` must stay the first member: libjpeg hands back a pointer to it, which OnError casts to
// the whole structure.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's own handler, which ends the process. libjpeg does not expect this function to
// return, so it jumps back to the setjmp in Decode, with the message saved first.
void OnError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// A corrupt or truncated file is an error, not a picture with grey in it.
void OnWarning(j_common_ptr info, int level) {
    // libjpeg passes a negative level for warnings; zero and up are trace messages, which are
    // dropped.
    if (level < 0) OnError(info);
}

// Frees libjpeg's memory on each way out of JpegRgbOf, also after a longjmp or a refused size.
struct Decompressor {
    jpeg_decompress_struct info{};
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

// The EXIF orientation (1 to 8) in an APP1 marker, or 1.
int OrientationOf(const jpeg_saved_marker_ptr markers) {
    for (jpeg_saved_marker_ptr marker = markers; marker != nullptr; marker = marker->next) {
        // APP1 markers also carry other data, such as XMP, so those without the EXIF signature are
        // passed over.
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 || std::memcmp(marker->data, "Exif\0\0", 6) != 0) {
            continue;
        }
        const std::unique_ptr<ExifData, void (*)(ExifData*)> exif(
            exif_data_new_from_data(marker->data, marker->data_length), exif_data_unref);
        if (!exif) return kUpright;
        ExifEntry* entry = exif_data_get_entry(exif.get(), EXIF_TAG_ORIENTATION);
        // Only a 16-bit entry with at least one value is read. A damaged or missing tag leaves the
        // picture as stored instead of failing it.
        if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1) return kUpright;
        const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
        return orientation >= 1 && orientation <= 8 ? orientation : kUpright;
    }
    return kUpright;
}

// Everything between setjmp and the end uses only objects made before it,
// so a longjmp from libjpeg skips no destructor.
bool Decode(Decompressor& jpeg, JpegError& error, const std::string& bytes,
            const SizeCheck& check, RgbImage& image, std::vector<uint8_t>& row, int& orientation, std::string& refusal) {
    jpeg_decompress_struct& info = jpeg.info;
    // Gives 0 when set and 1 when OnError jumps back here, by which time error.message holds the
    // reason.
    if (setjmp(error.jump)) return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // Must come before the header is read, as libjpeg drops markers it was not asked to keep.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    orientation = OrientationOf(info.marker_list);
    // Orientations 5 to 8 swap the sides. The check gets the upright size: 4000x3000 stored with
    // orientation 6 is checked as 3000x4000.
    const bool sideways = orientation >= 5;
    const auto width = static_cast<int32_t>(sideways ? info.image_height : info.image_width);
    const auto height = static_cast<int32_t>(sideways ? info.image_width : info.image_height);
    if (check) {
        // A refusal leaves as text and JpegRgbOf throws it again. A non-empty `refusal` is how it
        // tells this from a decoding error.
        try {
            check(width, height);
        } catch (const ToolError& problem) {
            refusal = problem.what();
            return false;
        }
    }
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so that last step is done by hand below.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int32_t>(info.output_width);
    image.height = static_cast<int32_t>(info.output_height);
    const size_t rowPixels = info.output_width;
    image.rgb.resize(3 * rowPixels * info.output_height);
    // Only CMYK rows, with four bytes a pixel, pass through this buffer; RGB rows are decoded
    // straight into the picture.
    row.resize(static_cast<size_t>(info.output_components) * rowPixels);
    // Adobe's CMYK files store the inks inverted.
    const bool inverted = info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        uint8_t* out = &image.rgb[3 * rowPixels * info.output_scanline];
        JSAMPROW rows[1] = {cmyk ? row.data() : out};
        jpeg_read_scanlines(&info, rows, 1);
        if (!cmyk) continue;
        for (size_t p = 0; p < rowPixels; ++p) {
            const uint8_t* ink = &row[4 * p];
            // Both branches turn ink into light, 255 meaning no ink. A colour of 200 under a black
            // of 128 gives (200 * 128 + 127) / 255 = 100; adding 127 rounds to the nearest value.
            const int32_t black = inverted ? ink[3] : 255 - ink[3];
            for (int c = 0; c < 3; ++c) {
                const int32_t colour = inverted ? ink[c] : 255 - ink[c];
                out[3 * p + c] = static_cast<uint8_t>((colour * black + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

RgbImage JpegRgbOf(const std::string& bytes, const std::string& path, const SizeCheck& check) {
    Decompressor jpeg;
    JpegError error{};
    // This fills in all the handlers, so the two of our own are set after it. It comes before
    // jpeg_create_decompress, which may already report errors.
    jpeg.info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnError;
    error.manager.emit_message = OnWarning;
    jpeg_create_decompress(&jpeg.info);
    RgbImage image;
    std::vector<uint8_t> row;
    int orientation = kUpright;
    std::string refusal;
    if (!Decode(jpeg, error, bytes, check, image, row, orientation, refusal)) {
        if (!refusal.empty()) throw ToolError(refusal);
        // For this error libjpeg keeps the file's bit depth as the first message parameter, for
        // example 12.
        if (error.manager.msg_code == JERR_BAD_PRECISION) {
            throw ToolError(path + ": a " + std::to_string(error.manager.msg_parm.i[0]) +
                            "-bit JPEG, which this tool does not read (only 8-bit ones); make an 8-bit copy first, "
                            "such as a PNG (ffmpeg -i IN out.png)");
        }
        throw ToolError(path + ": broken JPEG picture (" + error.message + ")");
    }
    if (orientation == kUpright) return image;
    RgbImage upright;
    // As in Decode, orientations from 5 on swap the sides; Reorient gets the stored size and fills
    // the upright pixels.
    upright.width = orientation >= 5 ? image.height : image.width;
    upright.height = orientation >= 5 ? image.width : image.height;
    Reorient(image.rgb, image.width, image.height, orientation, upright.rgb);
    return upright;
}

}  // namespace nitrate::tool
