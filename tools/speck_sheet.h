#pragma once

#include <cstdint>
#include <string>

#include "tools/image.h"

namespace nitrate::tool {

// The sprite the tool's host draws specks from: `cells` cells of equal size
// side by side, with alpha.
struct SpeckSheet {
    RgbaImage image;
    int32_t cells = 0;
    int32_t CellWidth() const { return cells > 0 ? image.width / cells : 0; }
};

// Dust, specks and hairs, drawn procedurally in several cells.
SpeckSheet BuiltInSpeckSheet();

// A sheet from a PNG of `cells` cells side by side.
SpeckSheet LoadSpeckSheet(const std::string& path, int32_t cells);

// Draws one cell onto the picture with its top-left corner at (x, y), its
// alpha scaled by opacity / 255, clipped to the picture.
void CompositeCell(const SpeckSheet& sheet, int32_t cell, int32_t x, int32_t y, int32_t opacity,
                   RgbImage& picture);

}  // namespace nitrate::tool
