// Writes the built-in speck sheet, the cells the tool and the page draw
// specks from, as a PNG with alpha: the sprite a game maker imports into
// the game and names with the set command's sixth value.
//   nitrate_speck_sheet_png OUT.png
#include <cstdio>
#include <vector>

#include "frontend/painting/speck_sheet.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(context);
    const auto* from = static_cast<const unsigned char*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: nitrate_speck_sheet_png OUT.png\n", stderr);
        return 2;
    }
    const nitrate::frontend::SpeckSheet sheet = nitrate::frontend::BuiltInSpeckSheet();
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(Append, &png, sheet.image.width, sheet.image.height, 4, sheet.image.rgba.data(),
                                sheet.image.width * 4)) {
        std::fputs("could not make the PNG\n", stderr);
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    bool written = out != nullptr && std::fwrite(png.data(), 1, png.size(), out) == png.size();
    if (out != nullptr && std::fclose(out) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
