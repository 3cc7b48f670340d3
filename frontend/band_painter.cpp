#include "frontend/band_painter.h"

#include <algorithm>
#include <cstring>

#include "frontend/band_runner.h"
#include "shell/host_calls.h"

namespace nitrate::frontend {

namespace {

// A band's own rows in packed RGB take about this much, so that they, the
// rows read and the rows written stay in a core's cache together.
constexpr size_t kBandBytes = 128 * 1024;
// Past the rows a band holds, room for a vector twin's whole last vector.
constexpr size_t kTwinPadding = 64;

}  // namespace

BandPainter::BandPainter(int32_t width, int32_t height, SimdLevel simd)
    : screen_{width, height}, row_(WeaveRowFor(simd)), passes_(PixelPassesFor(simd)),
      tables_(std::make_unique<WeaveTables>()), buffers_(static_cast<size_t>(BandSlots())) {
    BuildAveragingTable(*tables_);
    SetBandRows(static_cast<int32_t>(std::max<size_t>(1, kBandBytes / std::max<size_t>(1, RowBytes(screen_)))));
}

BandPainter::~BandPainter() = default;

void BandPainter::SetBandRows(int32_t rows) { bandRows_ = std::clamp(rows, 1, std::max(1, screen_.height)); }

void BandPainter::PaintRgba(const FramePlan& plan, const FrameFinish& finish, const uint8_t* in, uint8_t* out) {
    const bool toned = finish.tone != nullptr || (finish.vignette != nullptr && finish.vignette->on());
    if (!plan.running && !toned) {
        // Nothing changes a pixel: the frame as it came.
        if (in != out) std::memcpy(out, in, 4 * static_cast<size_t>(screen_.width) * static_cast<size_t>(screen_.height));
        return;
    }
    if (plan.running) SpreadOffsets(plan.offset, tables_->frame);
    const int32_t bands = (screen_.height + bandRows_ - 1) / bandRows_;
    // In place, a band reads rows below it that the next band writes: one
    // thread, top down, keeps every read before the write.
    RunBands(bands, in == out ? 1 : mostThreads_, [&](int32_t band, int32_t slot) {
        const int32_t first = band * bandRows_;
        PaintBand(plan, finish, first, std::min(first + bandRows_, screen_.height), in, out,
                  buffers_[static_cast<size_t>(slot)]);
    });
}

void BandPainter::PaintBand(const FramePlan& plan, const FrameFinish& finish, int32_t first, int32_t end,
                            const uint8_t* in, uint8_t* out, std::vector<uint8_t>& buffer) const {
    const size_t width = static_cast<size_t>(screen_.width);
    const size_t stride = RowBytes(screen_);
    const int32_t shift = plan.running ? static_cast<int32_t>(plan.shifts.rows) : 0;
    // The rows the shift reads from: right after the band's own where the
    // shift is at most a band, else a block of their own after them.
    const int32_t belowFirst = std::min(first + shift, screen_.height);
    const int32_t belowEnd = std::min(end + shift, screen_.height);
    const bool adjoining = shift <= bandRows_;
    const int32_t ownRows = end - first;
    const int32_t heldRows = adjoining ? std::max(ownRows, belowEnd - first) : ownRows + (belowEnd - belowFirst);
    const size_t heldBytes = static_cast<size_t>(heldRows) * stride;
    if (buffer.size() < heldBytes + kTwinPadding) buffer.resize(heldBytes + kTwinPadding);
    uint8_t* const rows = buffer.data();
    const uint8_t* const rgbaRow = in + 4 * width * static_cast<size_t>(first);
    const auto read = [&](int32_t from, int32_t to, uint8_t* into) {
        for (int32_t y = from; y < to; ++y, into += stride) {
            passes_.rgbaToRgb(in + 4 * width * static_cast<size_t>(y), into, width);
        }
    };
    if (adjoining) {
        read(first, first + heldRows, rows);
    } else {
        read(first, end, rows);
        read(belowFirst, belowEnd, rows + static_cast<size_t>(ownRows) * stride);
    }
    if (plan.running) {
        const uint8_t* const below = adjoining ? rows + static_cast<size_t>(shift) * stride
                                               : rows + static_cast<size_t>(ownRows) * stride;
        uint8_t* const bufferEnd = rows + heldBytes + kTwinPadding;
        const WeaveBand band{first, end, rows, bufferEnd, below, bufferEnd};
        WeaveRows(*tables_, plan.shifts, plan.rowGrain, screen_, band, row_);
        if (finish.sheet != nullptr) {
            for (int32_t i = 0; i < plan.specks.count; ++i) {
                const SpeckPlacement& speck = plan.specks.speck[i];
                CompositeCellRows(*finish.sheet, speck.cell, speck.x, speck.y, kSpeckOpacity, rows, screen_.width,
                                  first, end);
            }
        }
        for (int32_t i = 0; i < plan.scratches.count; ++i) {
            PaintScratchRows(plan.scratches.line[i], screen_, plan.scratchWidth, first, end, rows);
        }
    }
    const bool vignetted = finish.vignette != nullptr && finish.vignette->on();
    uint8_t* rgb = rows;
    for (int32_t y = first; y < end; ++y, rgb += stride) {
        const VignetteRowFactors factors = vignetted ? finish.vignette->RowFactors(y) : VignetteRowFactors{};
        if (finish.tone != nullptr) {
            passes_.tone(rgb, width, *finish.tone, factors);
        } else if (vignetted) {
            passes_.vignette(rgb, width, factors);
        }
        const size_t at = 4 * width * static_cast<size_t>(y - first);
        passes_.rgbToRgba(rgb, rgbaRow + at, out + 4 * width * static_cast<size_t>(first) + at, width);
    }
}

}  // namespace nitrate::frontend
