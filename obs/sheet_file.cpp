/*
 * Reads a PNG file into an 8-bit RGBA image and makes a speck sheet of it. ReadSheetFile opens the
 * file, checks its signature and has Decode run libpng, then passes the image to SheetFromImage.
 * It owns the error text, the pixels and the row pointers that Decode fills. A failure to open,
 * recognise or decode the file is refused with the path in front of the reason.
 */
#include "obs/sheet_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "frontend/settings/checks.h"

namespace nitrate::obs_film {

namespace {

using frontend::Checked;
using frontend::SpeckSheet;

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The error pointer is the string Decode gave to png_create_read_struct, so the message outlives
// the jump.
void OnError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    // libpng does not allow its error handler to return; this lands at the setjmp in Decode, which
    // then returns false.
    png_longjmp(png, 1);
}
// An empty handler keeps libpng from printing its warnings to stderr.
void OnWarning(png_structp, png_const_charp) {}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Decodes to 8-bit RGBA. Only objects made before setjmp are used after
// it, so a longjmp from libpng skips no destructor.
bool Decode(FILE* file, int32_t cells, std::string& error, frontend::RgbaImage& image, std::vector<png_bytep>& rows) {
    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    if (structs.png != nullptr) structs.info = png_create_info_struct(structs.png);
    // This covers both failures, as info also stays null when the read struct could not be made.
    if (structs.info == nullptr) {
        error = "the PNG reader cannot start";
        return false;
    }
    png_structp png = structs.png;
    png_infop info = structs.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The size is checked before anything the size of the picture is made.
    if (const auto problem = frontend::SheetSizeProblem(width, height, cells)) {
        error = *problem;
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    // The steps from here bring every colour type to four 8-bit channels, the layout the row
    // pointers below assume. Palette entries become RGB, and grey of 1, 2 or 4 bits is spread over
    // the full range, so 1-bit white reads as 255.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Transparency given in a tRNS chunk becomes an alpha channel, so it is remembered to keep the
    // opaque filler below from being added as well.
    const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparent) png_set_tRNS_to_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparent) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Puts the requested conversions into effect, so it has to follow them all and come before any
    // row is read.
    png_read_update_info(png, info);
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.rgba.resize(4 * static_cast<size_t>(width) * height);
    rows.resize(height);
    // Each row starts 4 * width bytes after the last: at width 300, row 2 starts at byte 2400. The
    // pixels must not be resized after this.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.rgba.data() + 4 * static_cast<size_t>(width) * y;
    png_read_image(png, rows.data());
    return true;
}

}  // namespace

Checked<SpeckSheet> ReadSheetFile(const std::string& path, int32_t cells) {
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Checked<SpeckSheet>::Refused(path + ": " + std::strerror(errno));
    unsigned char signature[8] = {};
    // A file shorter than the 8-byte signature is refused here too.
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return Checked<SpeckSheet>::Refused(path + ": not a PNG picture");
    }
    // The check consumed the signature, which libpng expects to read itself.
    std::rewind(file.get());
    std::string error;
    frontend::RgbaImage image;
    std::vector<png_bytep> rows;
    if (!Decode(file.get(), cells, error, image, rows)) return Checked<SpeckSheet>::Refused(path + ": " + error);
    return frontend::SheetFromImage(std::move(image), cells);
}

}  // namespace nitrate::obs_film
