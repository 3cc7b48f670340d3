/*
 * Lays frames out as a grid of shrunk tiles on one RGB sheet, each with a label band above its
 * picture. Plan turns the picture size and the number of tiles into the whole geometry; the
 * constructor, BytesFor and Place all rely on it, so the planned size and the real one agree.
 * Place then cuts the middle out of a frame, resizes it, copies it in and draws the label. It
 * reads the layout and writes only inside its own tile, which is what lets several threads place
 * different tiles at once.
 */
#include "tools/contact_sheet.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/resize.h"

namespace nitrate::tool {

namespace {

constexpr double kTileArea = 360.0 * 240.0;   // about this many pixels a tile
constexpr int32_t kShortestSide = 48;         // unless the picture is smaller
constexpr int32_t kLongestSide = 1600;        // beyond it, the middle part
// Between the tiles, and also around the edge of the sheet.
constexpr int32_t kGap = 6;
constexpr int32_t kLabelBand = 22;
constexpr int32_t kFontScale = 2;             // the font's units, in pixels
constexpr uint8_t kBackground = 24;
constexpr uint8_t kInk = 220;

}  // namespace

// Example: 24 tiles of a 1920x1080 picture. The shrink is sqrt(86400 / 2073600) = 0.204, so a tile
// is 392x220 and a cell 398x248; sqrt(1.6 * 24 * 248 / 398) = 4.9 gives 5 columns and 5 rows, a
// sheet of 1996x1246. The sides and `tiles` must be at least 1, as they are divided by or used as
// a clamp's upper bound.
ContactSheet::Layout ContactSheet::Plan(int32_t pictureWidth, int32_t pictureHeight, size_t tiles) {
    const double w = pictureWidth, h = pictureHeight;
    double shrink = std::min(1.0, std::sqrt(kTileArea / (w * h)));
    // Raises the shrink where the area rule would make the short side too thin. 20000x100 would
    // shrink by 0.208 to a height of 21; 48 / 100 wins instead and gives 9600x48, of which 1600x48
    // is shown. The inner min keeps a picture with a side under 48 at its own size rather than
    // enlarging it.
    shrink = std::max(shrink, std::min(1.0, kShortestSide / std::min(w, h)));
    Layout layout{};
    layout.tileWidth = std::max(1, static_cast<int32_t>(std::lround(w * shrink)));
    layout.tileHeight = std::max(1, static_cast<int32_t>(std::lround(h * shrink)));
    layout.shownWidth = std::min(layout.tileWidth, kLongestSide);
    layout.shownHeight = std::min(layout.tileHeight, kLongestSide);
    const double cellWidth = layout.shownWidth + kGap;
    const double cellHeight = layout.shownHeight + kLabelBand + kGap;
    // Columns for a sheet about 1.6 times as wide as high.
    const double columns = std::sqrt(1.6 * static_cast<double>(tiles) * cellHeight / cellWidth);
    layout.columns = std::clamp<int32_t>(static_cast<int32_t>(std::lround(columns)), 1, static_cast<int32_t>(tiles));
    // Rounded up, so a last row that is only partly filled still gets its place: 24 tiles in 5
    // columns need 5 rows.
    layout.rows = static_cast<int32_t>((tiles + static_cast<size_t>(layout.columns) - 1) / static_cast<size_t>(layout.columns));
    // Each cell brings the gap after it; the one added here is the gap before the first.
    layout.width = layout.columns * static_cast<int32_t>(cellWidth) + kGap;
    layout.height = layout.rows * static_cast<int32_t>(cellHeight) + kGap;
    return layout;
}

uint64_t ContactSheet::BytesFor(int32_t pictureWidth, int32_t pictureHeight, size_t tiles) {
    const Layout layout = Plan(pictureWidth, pictureHeight, tiles);
    // Widened before multiplying, so the product is not limited to 32 bits.
    return 3 * static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height);
}

ContactSheet::ContactSheet(int32_t pictureWidth, int32_t pictureHeight, size_t tiles)
    : layout_(Plan(pictureWidth, pictureHeight, tiles)), pictureWidth_(pictureWidth), pictureHeight_(pictureHeight) {
    sheet_.width = layout_.width;
    sheet_.height = layout_.height;
    // Gaps, label bands and tiles that are never placed keep this grey.
    sheet_.rgb.assign(3 * static_cast<size_t>(sheet_.width) * static_cast<size_t>(sheet_.height), kBackground);
}

// Tiles fill the rows from left to right. `index` must be below the number of tiles the sheet was
// made for, and the frame must have the picture size given to the constructor: neither is checked
// here.
void ContactSheet::Place(size_t index, const frontend::RgbImage& frame, const std::string& label) {
    const int32_t column = static_cast<int32_t>(index % static_cast<size_t>(layout_.columns));
    const int32_t row = static_cast<int32_t>(index / static_cast<size_t>(layout_.columns));
    const int32_t left = kGap + column * (layout_.shownWidth + kGap);
    const int32_t top = kGap + row * (layout_.shownHeight + kLabelBand + kGap);

    // The middle part of the frame that the tile shows, in frame pixels.
    const double perTile = static_cast<double>(pictureWidth_) / layout_.tileWidth;
    const double perTileDown = static_cast<double>(pictureHeight_) / layout_.tileHeight;
    // Back from tile pixels to frame pixels: for the 20000x100 picture, 1600 * 20000 / 9600 gives
    // 3333 of the 20000 columns, starting at column 8333. The min keeps rounding from reaching
    // past the frame.
    const int32_t cropWidth = std::min(pictureWidth_, static_cast<int32_t>(std::lround(layout_.shownWidth * perTile)));
    const int32_t cropHeight = std::min(pictureHeight_, static_cast<int32_t>(std::lround(layout_.shownHeight * perTileDown)));
    const size_t frameRow = 3 * static_cast<size_t>(pictureWidth_);
    const uint8_t* corner = frame.rgb.data() + static_cast<size_t>((pictureHeight_ - cropHeight) / 2) * frameRow +
                            3 * static_cast<size_t>((pictureWidth_ - cropWidth) / 2);
    // `corner` points into the frame itself and the stride is still the whole frame's row, so the
    // crop needs no copy.
    const frontend::RgbImage tile = Resize(corner, cropWidth, cropHeight, frameRow, layout_.shownWidth, layout_.shownHeight);
    const size_t sheetRow = 3 * static_cast<size_t>(sheet_.width);
    for (int32_t y = 0; y < tile.height; ++y) {
        std::copy_n(tile.rgb.data() + static_cast<size_t>(y) * 3 * static_cast<size_t>(tile.width),
                    3 * static_cast<size_t>(tile.width),
                    sheet_.rgb.data() + static_cast<size_t>(top + kLabelBand + y) * sheetRow + 3 * static_cast<size_t>(left));
    }

    // The label, drawn from the font's quads, clipped to the tile's band.
    std::vector<char> quads(64 * 1024);
    // The font's function takes a pointer to non-const text, hence the copy.
    std::string text = label;
    // Returns the number of quads. Each takes four vertices of 16 bytes, so the buffer holds 1024
    // of them; text beyond that is not drawn.
    const int count = stb_easy_font_print(0, 0, text.data(), nullptr, quads.data(), static_cast<int>(quads.size()));
    // Must match the layout stb_easy_font writes: three floats, then four colour bytes.
    struct Vertex {
        float x, y, z;
        unsigned char colour[4];
    };
    const auto* vertices = reinterpret_cast<const Vertex*>(quads.data());
    for (int q = 0; q < count; ++q) {
        // Corners 0 and 2 are the top left and the bottom right, enough to fill an upright
        // rectangle.
        const Vertex* v = vertices + 4 * q;
        const int32_t x0 = left + 2 + kFontScale * static_cast<int32_t>(v[0].x);
        const int32_t y0 = top + 4 + kFontScale * static_cast<int32_t>(v[0].y);
        const int32_t x1 = left + 2 + kFontScale * static_cast<int32_t>(v[2].x);
        const int32_t y1 = top + 4 + kFontScale * static_cast<int32_t>(v[2].y);
        for (int32_t y = std::max(y0, top); y < std::min(y1, top + kLabelBand); ++y) {
            // Clipping to the tile's width keeps a long label out of the neighbouring tile, which
            // another thread may be writing.
            for (int32_t x = std::max(x0, left); x < std::min(x1, left + layout_.shownWidth); ++x) {
                std::fill_n(sheet_.rgb.data() + static_cast<size_t>(y) * sheetRow + 3 * static_cast<size_t>(x), 3, kInk);
            }
        }
    }
}

}  // namespace nitrate::tool
