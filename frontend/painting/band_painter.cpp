#include "frontend/painting/band_painter.h"

#include <algorithm>
#include <cstring>

#include "frontend/painting/band_runner.h"
#include "shell/host_calls.h"

namespace nitrate::frontend {

namespace {

// A band's own rows in packed RGB take about this much, so that they, the
// rows read and the rows written stay in a core's cache together.
constexpr size_t kBandBytes = 128 * 1024;
// Past the rows a band holds, room for a vector twin's whole last vector.
constexpr size_t kTwinPadding = 64;

// The specks in draw order, then the scratches in slot order, over rows
// `first` to `end` of the picture, lying one after another from `rows`.
void PaintMarks(const FramePlan& plan, const FrameFinish& finish, const ScreenGeometry& screen, int32_t first,
                int32_t end, uint8_t* rows, int32_t pixelBytes) {
    if (finish.sheet != nullptr) {
        for (int32_t i = 0; i < plan.specks.count; ++i) {
            const SpeckPlacement& speck = plan.specks.speck[i];
            CompositeCellRows(*finish.sheet, speck.cell, speck.x, speck.y, kSpeckOpacity, rows, screen.width, first,
                              end, pixelBytes);
        }
    }
    for (int32_t i = 0; i < plan.scratches.count; ++i) {
        PaintScratchRows(plan.scratches.line[i], screen, plan.scratchWidth, first, end, rows, pixelBytes);
    }
}

}  // namespace

BandPainter::BandPainter(int32_t width, int32_t height, SimdLevel simd)
    : screen_{width, height}, row_(WeaveRowFor(simd)), passes_(PixelPassesFor(simd)),
      tables_(std::make_unique<WeaveTables>()), rgbaRow_(WeaveRgbaRowFor(simd)),
      rgbaOffsets_(std::make_unique<RgbaFrameOffsets>()), workspaces_(static_cast<size_t>(BandSlots())) {
    BuildAveragingTable(*tables_);
    SetBandRows(static_cast<int32_t>(std::max<size_t>(1, kBandBytes / std::max<size_t>(1, RowBytes(screen_)))));
}

BandPainter::~BandPainter() = default;

void BandPainter::SetBandRows(int32_t rows) { bandRows_ = std::clamp(rows, 1, std::max(1, screen_.height)); }

void BandPainter::ReadRows(const FramePictures& pictures, int32_t from, int32_t to, uint8_t* into) const {
    const size_t width = static_cast<size_t>(screen_.width);
    const size_t stride = RowBytes(screen_);
    if (!pictures.inRgba) {
        if (to > from) std::memcpy(into, pictures.in + stride * static_cast<size_t>(from), stride * static_cast<size_t>(to - from));
        return;
    }
    for (int32_t y = from; y < to; ++y, into += stride) {
        passes_.rgbaToRgb(pictures.in + 4 * width * static_cast<size_t>(y), into, width);
    }
}

void BandPainter::SaveSpills(const FramePictures& pictures, int32_t bands, int32_t shift) {
    const size_t spillBytes = static_cast<size_t>(shift) * RowBytes(screen_);
    spills_.resize(static_cast<size_t>(bands) * spillBytes);
    for (int32_t band = 0; band + 1 < bands; ++band) {
        const int32_t end = (band + 1) * bandRows_;
        ReadRows(pictures, end, std::min(end + shift, screen_.height), spills_.data() + static_cast<size_t>(band) * spillBytes);
    }
}

void BandPainter::Paint(const FramePlan& plan, const FrameFinish& finish, const FramePictures& pictures) {
    const bool toned = finish.tone != nullptr || (finish.vignette != nullptr && finish.vignette->on());
    const size_t pixels = static_cast<size_t>(screen_.width) * static_cast<size_t>(screen_.height);
    if (!plan.running && !toned && pictures.inRgba && pictures.rgbOut == nullptr && pictures.alphaFrom == pictures.in) {
        // Nothing changes a pixel: the frame as it came.
        if (pictures.rgbaOut != pictures.in) std::memcpy(pictures.rgbaOut, pictures.in, 4 * pixels);
        return;
    }
    const int32_t bands = (screen_.height + bandRows_ - 1) / bandRows_;
    // An RGBA frame into a picture of its own, untoned or toned (with or
    // without a vignette), is painted from pixel to pixel, with no turning
    // into 3 bytes and back.
    const auto at = [](const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); };
    const bool apart = pictures.rgbaOut != nullptr && (at(pictures.rgbaOut) >= at(pictures.in) + 4 * pixels ||
                                                       at(pictures.in) >= at(pictures.rgbaOut) + 4 * pixels);
    const bool vignetteOnly = toned && finish.tone == nullptr;
    if (plan.running && !vignetteOnly && pictures.inRgba && pictures.rgbOut == nullptr &&
        pictures.alphaFrom == pictures.in && apart) {
        SpreadRgbaOffsets(plan.offset, *rgbaOffsets_);
        RunBands(bands, mostThreads_, [&](int32_t band, int32_t) { PaintRgbaBand(plan, finish, pictures, band); });
        return;
    }
    if (plan.running) SpreadOffsets(plan.offset, tables_->frame);
    const int32_t shift = plan.running ? static_cast<int32_t>(plan.shifts.rows) : 0;
    // Over its own picture, a band reads rows below it that the next band
    // writes. Where those are fewer than a band, they are taken before the
    // bands start; else one thread paints top down, every read before the
    // write.
    const bool overItself = pictures.rgbOut == pictures.in || pictures.rgbaOut == pictures.in;
    const bool readsBelow = overItself && shift > 0 && bands > 1;
    const bool spilled = readsBelow && shift <= bandRows_ && mostThreads_ != 1 && BandSlots() > 1;
    if (spilled) SaveSpills(pictures, bands, shift);
    const int32_t threads = readsBelow && !spilled ? 1 : mostThreads_;
    RunBands(bands, threads, [&](int32_t band, int32_t slot) {
        PaintBand(plan, finish, pictures, band, spilled, workspaces_[static_cast<size_t>(slot)]);
    });
}

void BandPainter::PaintRgbaBand(const FramePlan& plan, const FrameFinish& finish, const FramePictures& pictures,
                                int32_t band) const {
    const int32_t first = band * bandRows_;
    const int32_t end = std::min(first + bandRows_, screen_.height);
    const size_t width = static_cast<size_t>(screen_.width);
    WeaveRgbaRows(tables_->averaging - kAveragingLow, *rgbaOffsets_, plan.shifts, plan.rowGrain, screen_, first, end,
                  pictures.in, pictures.rgbaOut, rgbaRow_);
    uint8_t* const rows = pictures.rgbaOut + 4 * width * static_cast<size_t>(first);
    PaintMarks(plan, finish, screen_, first, end, rows, 4);
    if (finish.tone == nullptr) return;
    const bool vignetted = finish.vignette != nullptr && finish.vignette->on();
    uint8_t* rgba = rows;
    for (int32_t y = first; y < end; ++y, rgba += 4 * width) {
        passes_.toneRgba(rgba, width, *finish.tone, vignetted ? finish.vignette->RowFactors(y) : VignetteRowFactors{});
    }
}

void BandPainter::PaintBand(const FramePlan& plan, const FrameFinish& finish, const FramePictures& pictures,
                            int32_t band, bool spilled, Workspace& work) const {
    const int32_t first = band * bandRows_;
    const int32_t end = std::min(first + bandRows_, screen_.height);
    const size_t width = static_cast<size_t>(screen_.width);
    const size_t stride = RowBytes(screen_);
    const int32_t shift = plan.running ? static_cast<int32_t>(plan.shifts.rows) : 0;
    // The rows the shift reads from: right after the band's own where the
    // shift is at most a band, else a block of their own after them.
    const bool adjoining = shift <= bandRows_;
    const int32_t ownRows = end - first;
    // Over its own packed RGB picture the band is painted where it lies:
    // its rows are its own, and the rows below it are the picture's, or,
    // where the next band may be writing them, those taken first.
    const bool direct = !pictures.inRgba && pictures.rgbOut == pictures.in;
    uint8_t* rows = nullptr;
    if (direct) {
        rows = pictures.rgbOut + stride * static_cast<size_t>(first);
        if (plan.running) {
            uint8_t* const picture = pictures.rgbOut;
            uint8_t* const bandEnd = picture + stride * static_cast<size_t>(end);
            const int32_t fromSpill = spilled ? std::max(first, end - shift) : end;
            // Painted on one thread, the band may read on into the rows below
            // it; beside others, the row functions stop at its end.
            uint8_t* const limit = spilled || shift == 0 ? bandEnd : picture + PictureBytes(screen_);
            const WeaveBand inPicture{first, fromSpill, rows, limit,
                                      picture + stride * static_cast<size_t>(std::min(first + shift, screen_.height)),
                                      limit};
            WeaveRows(*tables_, plan.shifts, plan.rowGrain, screen_, inPicture, row_);
            if (fromSpill < end) {
                const uint8_t* const spill = spills_.data() + static_cast<size_t>(band) * static_cast<size_t>(shift) * stride;
                const WeaveBand overSpill{fromSpill, end, rows + stride * static_cast<size_t>(fromSpill - first), bandEnd,
                                          spill + stride * static_cast<size_t>(fromSpill + shift - end),
                                          spill + stride * static_cast<size_t>(shift)};
                WeaveRows(*tables_, plan.shifts, plan.rowGrain, screen_, overSpill, row_);
            }
        }
    } else {
        const int32_t belowFirst = std::min(first + shift, screen_.height);
        const int32_t belowEnd = std::min(end + shift, screen_.height);
        const int32_t extraFirst = adjoining ? end : belowFirst;
        const int32_t extraRows = std::max(0, belowEnd - extraFirst);
        const size_t heldBytes = static_cast<size_t>(ownRows + extraRows) * stride;
        if (work.rgb.size() < heldBytes + kTwinPadding) work.rgb.resize(heldBytes + kTwinPadding);
        rows = work.rgb.data();
        uint8_t* const extra = rows + static_cast<size_t>(ownRows) * stride;
        ReadRows(pictures, first, end, rows);
        if (spilled) {
            std::memcpy(extra, spills_.data() + static_cast<size_t>(band) * static_cast<size_t>(shift) * stride,
                        static_cast<size_t>(extraRows) * stride);
        } else {
            ReadRows(pictures, extraFirst, extraFirst + extraRows, extra);
        }
        if (plan.running) {
            const uint8_t* const below = adjoining ? rows + static_cast<size_t>(shift) * stride : extra;
            uint8_t* const bufferEnd = rows + heldBytes + kTwinPadding;
            const WeaveBand weave{first, end, rows, bufferEnd, below, bufferEnd};
            WeaveRows(*tables_, plan.shifts, plan.rowGrain, screen_, weave, row_);
        }
    }
    if (plan.running) PaintMarks(plan, finish, screen_, first, end, rows, kBytesPerPixel);
    const bool vignetted = finish.vignette != nullptr && finish.vignette->on();
    uint8_t* rgb = rows;
    for (int32_t y = first; y < end; ++y, rgb += stride) {
        const VignetteRowFactors factors = vignetted ? finish.vignette->RowFactors(y) : VignetteRowFactors{};
        if (finish.tone != nullptr) {
            passes_.tone(rgb, width, *finish.tone, factors);
        } else if (vignetted) {
            passes_.vignette(rgb, width, factors);
        }
        if (pictures.rgbaOut != nullptr) {
            const size_t at = 4 * width * static_cast<size_t>(y);
            passes_.rgbToRgba(rgb, pictures.alphaFrom + at, pictures.rgbaOut + at, width);
        }
    }
    if (pictures.rgbOut != nullptr && !direct) {
        std::memcpy(pictures.rgbOut + stride * static_cast<size_t>(first), rows, static_cast<size_t>(ownRows) * stride);
    }
}

}  // namespace nitrate::frontend
