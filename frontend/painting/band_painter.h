#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effect/frame_plan.h"
#include "effect/weave_rgba.h"
#include "frontend/painting/pixel_passes.h"
#include "frontend/painting/speck_sheet.h"
#include "frontend/painting/vignette.h"

namespace nitrate::frontend {

// What our own hosts add to a planned frame: the specks drawn from their
// sheet, then the tone (where `tone` is given) and the vignette.
struct FrameFinish {
    const SpeckSheet* sheet = nullptr;
    const ToneCurve* tone = nullptr;
    const Vignette* vignette = nullptr;
};

// Where a frame is read from and written to, all of the painter's size:
// packed RGB or RGBA in, and packed RGB, RGBA (each pixel's fourth byte
// from `alphaFrom`) or both out. Any of them may be the same picture.
struct FramePictures {
    const uint8_t* in = nullptr;
    bool inRgba = false;
    uint8_t* rgbOut = nullptr;
    uint8_t* rgbaOut = nullptr;
    const uint8_t* alphaFrom = nullptr;
};

// Paints planned frames in one pass over the picture: band by band of rows
// that fit the cache, each band's source rows read once, woven, specked,
// scratched, toned and vignetted, and written out once. Every step is the
// in-place road's, pixel for pixel and in the same order, so the bytes are
// the same whatever the bands and however many threads paint them.
class BandPainter {
public:
    BandPainter(int32_t width, int32_t height, SimdLevel simd);
    ~BandPainter();
    BandPainter(const BandPainter&) = delete;
    BandPainter& operator=(const BandPainter&) = delete;

    void Paint(const FramePlan& plan, const FrameFinish& finish, const FramePictures& pictures);

    // At most this many threads paint a frame (0: every core).
    void SetMostThreads(int32_t threads) { mostThreads_ = threads; }
    // Rows a band holds: set for tests, to cut scratches and specks anywhere.
    void SetBandRows(int32_t rows);

private:
    // What one painting thread works in: the band's rows in packed RGB,
    // with the rows the shift reads after them.
    struct Workspace {
        std::vector<uint8_t> rgb;
    };
    void ReadRows(const FramePictures& pictures, int32_t from, int32_t to, uint8_t* into) const;
    void SaveSpills(const FramePictures& pictures, int32_t bands, int32_t shift);
    void PaintBand(const FramePlan& plan, const FrameFinish& finish, const FramePictures& pictures, int32_t band,
                   bool spilled, Workspace& work) const;
    // From an RGBA picture straight to another: the band woven from the
    // input's pixels into the output's, then specked, scratched and toned
    // there.
    void PaintRgbaBand(const FramePlan& plan, const FrameFinish& finish, const FramePictures& pictures,
                       int32_t band) const;

    ScreenGeometry screen_;
    WeaveRowFn row_;
    const PixelPasses& passes_;
    std::unique_ptr<WeaveTables> tables_;
    WeaveRgbaRowFn rgbaRow_;
    std::unique_ptr<RgbaFrameOffsets> rgbaOffsets_;
    int32_t bandRows_ = 1;
    int32_t mostThreads_ = 0;
    std::vector<Workspace> workspaces_;  // one for each slot that paints
    // Where a frame is painted over its own picture on several threads: the
    // rows below each band that the next band writes, taken first.
    std::vector<uint8_t> spills_;
};

}  // namespace nitrate::frontend
