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

// A speck's pixel of alpha `alpha` is drawn with this alpha, its own scaled
// by the speck's opacity (both 0 to 255), rounded down.
inline int32_t SpeckAlpha(int32_t alpha, int32_t opacity) { return alpha * opacity / 255; }
// A colour byte under a speck's pixel of colour `speck`, drawn with
// `alpha`: moved towards the speck by alpha / 255 of the way, rounded
// towards where it was.
inline uint8_t UnderSpeck(uint8_t under, uint8_t speck, int32_t alpha) {
    return static_cast<uint8_t>(under + (speck - under) * alpha / 255);
}

// Draws one cell onto a picture `width` pixels wide with its top-left
// corner at (x, y), its alpha scaled by opacity / 255 (see SpeckAlpha),
// clipped to the picture and to its rows `first` to `end` (exclusive), which
// lie one after another from `rows`, `pixelBytes` (3 or 4) a pixel; a
// fourth byte is left as it is.
void CompositeCellRows(const SpeckSheet& sheet, int32_t cell, int32_t x, int32_t y, int32_t opacity,
                       uint8_t* rows, int32_t width, int32_t first, int32_t end, int32_t pixelBytes = 3);

}  // namespace nitrate::frontend
