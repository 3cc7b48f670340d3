/*
 * Turns or mirrors a packed RGB picture by walking the output in order and fetching each pixel
 * from a stored position that moves by fixed steps, so one loop serves every case.
 */
#include "tools/orientation.h"

#include <cstddef>
#include <cstring>

namespace nitrate::tool {

void Reorient(const std::vector<uint8_t>& from, int32_t width, int32_t height, int orientation,
              std::vector<uint8_t>& to) {
    // `to` must be a different vector from `from`, which is still read while `to` is written.
    to.resize(from.size());
    const bool across = orientation >= 5;  // width and height change places
    const int32_t outWidth = across ? height : width, outHeight = across ? width : height;
    // Output pixel (x, y) comes from stored pixel start + x * alongRow + y * alongColumn.
    const ptrdiff_t w = width, lastColumn = width - 1, lastRow = static_cast<ptrdiff_t>(height - 1) * w;
    ptrdiff_t start = 0, alongRow = 1, alongColumn = w;
    switch (orientation) {
        case 2: start = lastColumn; alongRow = -1; alongColumn = w; break;
        case 3: start = lastRow + lastColumn; alongRow = -1; alongColumn = -w; break;
        case 4: start = lastRow; alongRow = 1; alongColumn = -w; break;
        case 5: start = 0; alongRow = w; alongColumn = 1; break;
        // For a picture 3 wide and 2 high, start is 3 and the steps are -3 and 1: the output rows,
        // 2 wide, read stored pixels 3 0, 4 1 and 5 2.
        case 6: start = lastRow; alongRow = -w; alongColumn = 1; break;
        case 7: start = lastRow + lastColumn; alongRow = -w; alongColumn = -1; break;
        case 8: start = lastColumn; alongRow = w; alongColumn = -1; break;
        default: break;
    }
    uint8_t* out = to.data();
    for (int32_t y = 0; y < outHeight; ++y) {
        const ptrdiff_t rowStart = start + y * alongColumn;
        for (int32_t x = 0; x < outWidth; ++x, out += 3) {
            std::memcpy(out, &from[3 * static_cast<size_t>(rowStart + x * alongRow)], 3);
        }
    }
}

}  // namespace nitrate::tool
