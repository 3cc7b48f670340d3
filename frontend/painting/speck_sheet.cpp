#include "frontend/painting/speck_sheet.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "frontend/settings/checks.h"

namespace nitrate::frontend {

namespace {

constexpr int32_t kCell = 32;

struct Dice {
    uint32_t state;
    double Next() {  // 0 to 1
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

// Coverage 0..1 of a dust grain: a few overlapping soft blobs.
double DustCoverage(double x, double y, Dice dice, double size) {
    double field = 0;
    for (int blob = 0; blob < 5; ++blob) {
        const double cx = 16 + (dice.Next() - 0.5) * size;
        const double cy = 16 + (dice.Next() - 0.5) * size;
        const double radius = 1.0 + dice.Next() * size / 3;
        const double dx = x - cx, dy = y - cy;
        field += std::exp(-(dx * dx + dy * dy) / (radius * radius));
    }
    return std::clamp((field - 0.5) * 3.0, 0.0, 1.0);
}

// Coverage of a hair: a thin curve, distance to a quadratic Bezier.
double HairCoverage(double x, double y, Dice dice) {
    const double x0 = 2 + dice.Next() * 6, y0 = 2 + dice.Next() * 28;
    const double x1 = 8 + dice.Next() * 16, y1 = dice.Next() * 32;
    const double x2 = 24 + dice.Next() * 6, y2 = 2 + dice.Next() * 28;
    double nearest = 1e18;  // squared, with one root at the end
    for (int step = 0; step <= 64; ++step) {
        const double t = step / 64.0, u = 1 - t;
        const double dx = x - (u * u * x0 + 2 * u * t * x1 + t * t * x2);
        const double dy = y - (u * u * y0 + 2 * u * t * y1 + t * t * y2);
        nearest = std::min(nearest, dx * dx + dy * dy);
    }
    return std::clamp(1.2 - std::sqrt(nearest), 0.0, 1.0);
}

// Coverage 0..1 of cell `cell` at the point (px, py) in cell units.
double CellCoverage(int32_t cell, double px, double py) {
    const Dice dice{0x9E3779B9u * static_cast<uint32_t>(cell + 1)};
    if (cell < 4) return DustCoverage(px, py, dice, 3.0 + 3.0 * cell);
    if (cell < 6) return HairCoverage(px, py, dice);
    if (cell == 6) {
        double coverage = 0;
        Dice grains = dice;
        for (int grain = 0; grain < 6; ++grain) {
            const double gx = 6 + grains.Next() * 20, gy = 6 + grains.Next() * 20;
            coverage = std::max(coverage, 1.4 - std::hypot(px - gx, py - gy));
        }
        return std::clamp(coverage, 0.0, 1.0);
    }
    return DustCoverage(px, py, dice, 8.0);
}

// A cell's alpha, `size` pixels square, sampled from the drawing.
std::vector<uint8_t> DrawCell(int32_t cell, int32_t size) {
    const double unit = static_cast<double>(kCell) / size;
    std::vector<uint8_t> alpha(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const double coverage = CellCoverage(cell, (x + 0.5) * unit, (y + 0.5) * unit);
            alpha[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(std::lround(coverage * 255));
        }
    }
    return alpha;
}

// The soft shapes hold no detail finer than this many pixels a cell shows:
// larger cells are drawn at this size and enlarged, so that the sheet for
// a large scale takes milliseconds rather than seconds.
constexpr int32_t kMostDrawnCell = 64;

// A square alpha map read at its size or a larger one, bilinearly, pixel
// centres on pixel centres: across once, then row by row as the sheet is
// filled.
class Enlarged {
public:
    Enlarged(const std::vector<uint8_t>& alpha, int32_t from, int32_t to)
        : alpha_(alpha), from_(from), to_(to), taps_(static_cast<size_t>(to)) {
        if (from == to) return;
        for (int32_t i = 0; i < to; ++i) {
            const double at = std::clamp((i + 0.5) * from / to - 0.5, 0.0, from - 1.0);
            const auto first = std::min(static_cast<int32_t>(at), from - 2);
            taps_[static_cast<size_t>(i)] = {first, static_cast<uint32_t>(std::lround((at - first) * 256))};
        }
        across_.resize(static_cast<size_t>(from) * static_cast<size_t>(to));
        for (int32_t y = 0; y < from; ++y) {
            const uint8_t* source = &alpha[static_cast<size_t>(y) * static_cast<size_t>(from)];
            uint32_t* row = &across_[static_cast<size_t>(y) * static_cast<size_t>(to)];
            for (int32_t x = 0; x < to; ++x) {
                const Tap tap = taps_[static_cast<size_t>(x)];
                row[x] = source[tap.first] * (256 - tap.weight) + source[tap.first + 1] * tap.weight;
            }
        }
    }

    // Row y's alpha values, 0 to 255.
    void Row(int32_t y, uint8_t* out) const {
        if (from_ == to_) {
            std::memcpy(out, &alpha_[static_cast<size_t>(y) * static_cast<size_t>(to_)], static_cast<size_t>(to_));
            return;
        }
        const Tap tap = taps_[static_cast<size_t>(y)];
        const uint32_t* upper = &across_[static_cast<size_t>(tap.first) * static_cast<size_t>(to_)];
        const uint32_t* lower = upper + to_;
        for (int32_t x = 0; x < to_; ++x) {
            out[x] = static_cast<uint8_t>((upper[x] * (256 - tap.weight) + lower[x] * tap.weight + 32768) >> 16);
        }
    }

private:
    struct Tap {
        int32_t first;    // the first of the two source pixels
        uint32_t weight;  // of the second, 0 to 256
    };
    const std::vector<uint8_t>& alpha_;
    int32_t from_, to_;
    std::vector<Tap> taps_;
    std::vector<uint32_t> across_;  // from rows of `to` values, in 1/256ths
};

}  // namespace

namespace {

SpeckSheet DrawBuiltInSpeckSheet(double scale) {
    // Cells 0-3 dark dust of growing size, 4-5 hairs, 6 fine specks, 7 a
    // light fleck where the emulsion is gone. Drawn in the units of a
    // 32-pixel cell, sampled at the scaled size.
    constexpr int32_t kCells = 8;
    const int32_t size = std::max<int32_t>(1, static_cast<int32_t>(std::lround(kCell * scale)));
    const int32_t drawn = std::min(size, kMostDrawnCell);
    SpeckSheet sheet;
    sheet.cells = kCells;
    sheet.image.width = size * kCells;
    sheet.image.height = size;
    sheet.image.rgba.assign(static_cast<size_t>(sheet.image.width) * static_cast<size_t>(size) * 4, 0);
    for (int32_t cell = 0; cell < kCells; ++cell) {
        const std::vector<uint8_t> drawing = DrawCell(cell, drawn);
        const Enlarged enlarged(drawing, drawn, size);
        std::vector<uint8_t> coverage(static_cast<size_t>(size));
        const bool light = cell == 7;
        const uint32_t tone = light ? 236 : 18;
        // One word a pixel, its bytes in memory order R, G, B, A.
        static_assert(std::endian::native == std::endian::little);
        const uint32_t colour = tone | (tone - (light ? 6 : 2)) << 8 | (tone - (light ? 14 : 4)) << 16;
        for (int32_t y = 0; y < size; ++y) {
            uint8_t* pixel = &sheet.image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(sheet.image.width) +
                                                static_cast<size_t>(cell) * static_cast<size_t>(size)) * 4];
            enlarged.Row(y, coverage.data());
            for (int32_t x = 0; x < size; ++x, pixel += 4) {
                const uint32_t word = colour | uint32_t{coverage[static_cast<size_t>(x)]} << 24;
                std::memcpy(pixel, &word, 4);
            }
        }
    }
    return sheet;
}

// Sheets up to this size are kept for the next start at the same scale.
constexpr size_t kKeptSheetBytes = size_t{2} << 20;

}  // namespace

SpeckSheet BuiltInSpeckSheet(double scale) {
    // Drawing costs far more than a copy, and every start of the effect (a
    // new instance, a new seed, a new scale) asks for it again: the last
    // few sheets drawn on this thread are kept, if they are not large.
    struct Kept {
        bool any = false;
        double scale = 1.0;
        SpeckSheet sheet;
    };
#if defined(__wasi__)
    // One thread, and no destructors run per thread.
    static std::array<Kept, 4> kept;
    static size_t next = 0;
#else
    thread_local std::array<Kept, 4> kept;
    thread_local size_t next = 0;
#endif
    for (const Kept& k : kept) {
        if (k.any && k.scale == scale) return k.sheet;
    }
    SpeckSheet sheet = DrawBuiltInSpeckSheet(scale);
    if (sheet.image.rgba.size() <= kKeptSheetBytes) {
        Kept& slot = kept[next];
        next = (next + 1) % kept.size();
        slot.any = false;  // until the copy is made
        slot.sheet = sheet;
        slot.scale = scale;
        slot.any = true;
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

void CompositeCellRows(const SpeckSheet& sheet, int32_t cell, int32_t x, int32_t y, int32_t opacity,
                       uint8_t* rows, int32_t width, int32_t first, int32_t end, int32_t pixelBytes) {
    if (cell < 0 || cell >= sheet.cells) return;
    const int32_t cellWidth = sheet.CellWidth();
    const size_t sheetWidth = static_cast<size_t>(sheet.image.width);
    // Clip in 64 bits: the host may be asked to draw far off the screen.
    const int64_t left = std::max<int64_t>(0, x), right = std::min<int64_t>(width, int64_t{x} + cellWidth);
    const int64_t top = std::max<int64_t>(first, y), bottom = std::min<int64_t>(end, int64_t{y} + sheet.image.height);
    for (int64_t py = top; py < bottom; ++py) {
        for (int64_t px = left; px < right; ++px) {
            const size_t sx = static_cast<size_t>(int64_t{cell} * cellWidth + (px - x));
            const uint8_t* source = &sheet.image.rgba[(static_cast<size_t>(py - y) * sheetWidth + sx) * 4];
            const int32_t alpha = SpeckAlpha(source[3], opacity);
            uint8_t* target = &rows[(static_cast<size_t>(py - first) * static_cast<size_t>(width) + static_cast<size_t>(px)) *
                                    static_cast<size_t>(pixelBytes)];
            for (int c = 0; c < 3; ++c) target[c] = UnderSpeck(target[c], source[c], alpha);
        }
    }
}

}  // namespace nitrate::frontend
