/*
 * Makes sheets of speck cells laid side by side and paints single cells onto a frame.
 * BuiltInSpeckSheet computes every pixel from formulas and fixed seeds, so the same scale gives
 * the same sheet; SheetFromImage wraps a given image once its size passes the check. CompositeCell
 * takes either kind and blends one cell into an RGB buffer, using the sheet's alpha as coverage.
 */
#include "frontend/speck_sheet.h"

#include <algorithm>
#include <cmath>

#include "frontend/checks.h"

namespace nitrate::frontend {

namespace {

constexpr int32_t kCell = 32;

// A linear congruential generator whose state wraps at 32 bits. The coverage functions take it by
// value, so each pixel replays the same numbers and sees the same shape; passing it by reference
// would turn the cells into noise.
struct Dice {
    uint32_t state;
    double Next() {  // 0 to 1
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2 to the 24th, so the result stays below 1. The low bits of
        // such a generator repeat soonest and are dropped.
        return (state >> 8) / 16777216.0;
    }
};

// Coverage 0..1 of a dust grain: a few overlapping soft blobs.
double DustCoverage(double x, double y, Dice dice, double size) {
    double field = 0;
    for (int blob = 0; blob < 5; ++blob) {
        // Centres fall within size / 2 of the cell's middle. The order of the Next calls fixes the
        // shape, so reordering these lines redraws every grain.
        const double cx = 16 + (dice.Next() - 0.5) * size;
        const double cy = 16 + (dice.Next() - 0.5) * size;
        const double radius = 1.0 + dice.Next() * size / 3;
        const double dx = x - cx, dy = y - cy;
        field += std::exp(-(dx * dx + dy * dy) / (radius * radius));
    }
    // A field of 0.5 or less is clear and one of about 0.83 or more is solid, with a soft edge
    // between.
    return std::clamp((field - 0.5) * 3.0, 0.0, 1.0);
}

// Coverage of a hair: a thin curve, distance to a quadratic Bezier.
double HairCoverage(double x, double y, Dice dice) {
    // The start lies at x 2 to 8, the control point at 8 to 24 and the end at 24 to 30, so a hair
    // runs from left to right across the cell.
    const double x0 = 2 + dice.Next() * 6, y0 = 2 + dice.Next() * 28;
    const double x1 = 8 + dice.Next() * 16, y1 = dice.Next() * 32;
    const double x2 = 24 + dice.Next() * 6, y2 = 2 + dice.Next() * 28;
    double nearest = 1e9;
    for (int step = 0; step <= 64; ++step) {
        const double t = step / 64.0, u = 1 - t;
        const double px = u * u * x0 + 2 * u * t * x1 + t * t * x2;
        const double py = u * u * y0 + 2 * u * t * y1 + t * t * y2;
        nearest = std::min(nearest, std::hypot(x - px, y - py));
    }
    // Solid within 0.2 units of the curve, fading to nothing at 1.2.
    return std::clamp(1.2 - nearest, 0.0, 1.0);
}

}  // namespace

SpeckSheet BuiltInSpeckSheet(double scale) {
    // Cells 0-3 dark dust of growing size, 4-5 hairs, 6 fine specks, 7 a
    // light fleck where the emulsion is gone. Drawn in the units of a
    // 32-pixel cell, sampled at the scaled size.
    constexpr int32_t kCells = 8;
    const int32_t size = std::max<int32_t>(1, static_cast<int32_t>(std::lround(kCell * scale)));
    // Taken from the rounded size, not from scale, so that the pixels span exactly 32 units: scale
    // 1.5 gives 48 pixels of 2/3 unit each.
    const double unit = static_cast<double>(kCell) / size;
    SpeckSheet sheet;
    sheet.cells = kCells;
    sheet.image.width = size * kCells;
    sheet.image.height = size;
    sheet.image.rgba.assign(static_cast<size_t>(sheet.image.width) * static_cast<size_t>(size) * 4, 0);
    for (int32_t cell = 0; cell < kCells; ++cell) {
        const Dice dice{0x9E3779B9u * static_cast<uint32_t>(cell + 1)};
        const bool light = cell == 7;
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                const double px = (x + 0.5) * unit, py = (y + 0.5) * unit;
                double coverage;
                if (cell < 4) {
                    coverage = DustCoverage(px, py, dice, 3.0 + 3.0 * cell);
                } else if (cell < 6) {
                    coverage = HairCoverage(px, py, dice);
                } else if (cell == 6) {
                    coverage = 0;
                    // Copied afresh for each pixel, so that all pixels agree on where the six
                    // specks lie.
                    Dice grains = dice;
                    for (int grain = 0; grain < 6; ++grain) {
                        const double gx = 6 + grains.Next() * 20, gy = 6 + grains.Next() * 20;
                        coverage = std::max(coverage, 1.4 - std::hypot(px - gx, py - gy));
                    }
                    coverage = std::clamp(coverage, 0.0, 1.0);
                } else {
                    coverage = DustCoverage(px, py, dice, 8.0);
                }
                uint8_t* pixel = &sheet.image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(sheet.image.width) +
                                                    static_cast<size_t>(cell * size + x)) * 4];
                // The colour is written even where coverage is 0; only alpha shapes the speck. Red
                // is highest and blue lowest: 236, 230, 222 for the light fleck, 18, 16, 14 for
                // the dark ones.
                const uint8_t tone = light ? 236 : 18;
                pixel[0] = tone;
                pixel[1] = static_cast<uint8_t>(tone - (light ? 6 : 2));
                pixel[2] = static_cast<uint8_t>(tone - (light ? 14 : 4));
                pixel[3] = static_cast<uint8_t>(std::lround(coverage * 255));
            }
        }
    }
    return sheet;
}

Checked<SpeckSheet> SheetFromImage(RgbaImage image, int32_t cells) {
    if (auto problem = SheetSizeProblem(image.width, image.height, cells)) return Checked<SpeckSheet>::Refused(*problem);
    SpeckSheet sheet;
    sheet.image = std::move(image);
    sheet.cells = cells;
    return sheet;
}

void CompositeCell(const SpeckSheet& sheet, int32_t cell, int32_t x, int32_t y, int32_t opacity,
                   uint8_t* rgb, int32_t width, int32_t height) {
    if (cell < 0 || cell >= sheet.cells) return;
    const int32_t cellWidth = sheet.CellWidth();
    const size_t sheetWidth = static_cast<size_t>(sheet.image.width);
    // Clip in 64 bits: the host may be asked to draw far off the screen.
    const int64_t left = std::max<int64_t>(0, x), right = std::min<int64_t>(width, int64_t{x} + cellWidth);
    const int64_t top = std::max<int64_t>(0, y), bottom = std::min<int64_t>(height, int64_t{y} + sheet.image.height);
    for (int64_t py = top; py < bottom; ++py) {
        for (int64_t px = left; px < right; ++px) {
            const size_t sx = static_cast<size_t>(int64_t{cell} * cellWidth + (px - x));
            const uint8_t* source = &sheet.image.rgba[(static_cast<size_t>(py - y) * sheetWidth + sx) * 4];
            const int32_t alpha = source[3] * opacity / 255;
            uint8_t* target = &rgb[(static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 3];
            for (int c = 0; c < 3; ++c) {
                // The difference is signed, so a speck can darken or lighten: target 200, source
                // 18 and alpha 64 give 200 - 45 = 155. Alpha 255 gives the source exactly.
                target[c] = static_cast<uint8_t>(target[c] + (source[c] - target[c]) * alpha / 255);
            }
        }
    }
}

}  // namespace nitrate::frontend
