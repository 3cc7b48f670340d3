#pragma once

#include <cstdint>
#include <optional>

#include "frontend/painting/picture.h"
#include "frontend/settings/checked.h"

namespace nitrate::frontend {

// The sprite the tool's host draws specks from: `cells` cells of equal size
// side by side, with alpha.
struct SpeckSheet {
    RgbaImage image;
    int32_t cells = 0;
    int32_t CellWidth() const { return cells > 0 ? image.width / cells : 0; }
};

// Dust, specks and hairs, drawn in code in eight cells of 32 x 32 pixels
// times `scale`, so that they keep their size on larger pictures.
SpeckSheet BuiltInSpeckSheet(double scale = 1.0);

// A sheet of `cells` cells of equal width side by side, or why not (see
// SheetSizeProblem).
Checked<SpeckSheet> SheetFromImage(RgbaImage image, int32_t cells);

// Draws one cell onto a picture `width` pixels wide with its top-left
// corner at (x, y), its alpha scaled by opacity / 255,
// clipped to the picture and to its rows `first` to `end` (exclusive), which
// lie one after another from `rows`, `pixelBytes` (3 or 4) a pixel; a
// fourth byte is left as it is.
void CompositeCellRows(const SpeckSheet& sheet, int32_t cell, int32_t x, int32_t y, int32_t opacity,
                       uint8_t* rows, int32_t width, int32_t first, int32_t end, int32_t pixelBytes = 3);

}  // namespace nitrate::frontend
