#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effect/frame_plan.h"
#include "frontend/pixel_passes.h"
#include "frontend/speck_sheet.h"
#include "frontend/vignette.h"

namespace nitrate::frontend {

// What our own hosts add to a planned frame: the specks drawn from their
// sheet, then the tone (where `tone` is given) and the vignette.
struct FrameFinish {
    const SpeckSheet* sheet = nullptr;
    const ToneCurve* tone = nullptr;
    const Vignette* vignette = nullptr;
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

    // From an RGBA picture to an RGBA one, each pixel's fourth byte from
    // `in`. `in` may be `out`: such a frame is painted on one thread, top
    // down, each band's rows read before a band writes over them.
    void PaintRgba(const FramePlan& plan, const FrameFinish& finish, const uint8_t* in, uint8_t* out);

    // At most this many threads paint a frame (0: every core).
    void SetMostThreads(int32_t threads) { mostThreads_ = threads; }
    // Rows a band holds: set for tests, to cut scratches and specks anywhere.
    void SetBandRows(int32_t rows);
    int32_t bandRows() const { return bandRows_; }

private:
    void PaintBand(const FramePlan& plan, const FrameFinish& finish, int32_t first, int32_t end,
                   const uint8_t* in, uint8_t* out, std::vector<uint8_t>& buffer) const;

    ScreenGeometry screen_;
    WeaveRowFn row_;
    const PixelPasses& passes_;
    std::unique_ptr<WeaveTables> tables_;
    int32_t bandRows_ = 1;
    int32_t mostThreads_ = 0;
    std::vector<std::vector<uint8_t>> buffers_;  // one for each slot that paints
};

}  // namespace nitrate::frontend
