#pragma once

#include <cstdint>
#include <string>

#include "frontend/painting/picture.h"

namespace nitrate::tool {

// Frames side by side, shrunk, each under a label, in rows and columns that
// make a sheet a little wider than high whatever the pictures' shape. Very
// long or very flat pictures show their middle part, at a size at which they
// are still seen.
class ContactSheet {
public:
    ContactSheet(int32_t pictureWidth, int32_t pictureHeight, size_t tiles);

    // Shrinks a frame into tile `index`. Tiles are independent: different
    // threads may place different tiles at once.
    void Place(size_t index, const frontend::RgbImage& frame, const std::string& label);

    const frontend::RgbImage& image() const { return sheet_; }
    // Bytes the sheet takes, for planning.
    static uint64_t BytesFor(int32_t pictureWidth, int32_t pictureHeight, size_t tiles);

private:
    struct Layout {
        int32_t tileWidth, tileHeight;    // shrunk, before cropping
        int32_t shownWidth, shownHeight;  // what the tile shows
        int32_t columns, rows;
        int32_t width, height;
    };
    static Layout Plan(int32_t pictureWidth, int32_t pictureHeight, size_t tiles);

    Layout layout_;
    int32_t pictureWidth_, pictureHeight_;
    frontend::RgbImage sheet_;
};

}  // namespace nitrate::tool
