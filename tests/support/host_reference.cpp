/*
 * Produces the expected picture that host painting is compared with. The whole plan is painted
 * into the caller's RGB buffer first, with specks drawn through a callback, and only then does
 * each row get its tone and vignette from the reference passes. The buffer is both input and
 * output, so it must hold the source picture on entry.
 */
#include "tests/support/host_reference.h"

#include <memory>

#include "frontend/painting/pixel_passes.h"
#include "frontend/painting/speck_sheet.h"
#include "shell/host_calls.h"

namespace nitrate::testing {

namespace {

struct SpeckTarget {
    const frontend::SpeckSheet* sheet;
    uint8_t* rgb;
    ScreenGeometry screen;
};

void DrawSpeck(void* context, int32_t, const SpeckPlacement& speck) {
    const auto* target = static_cast<const SpeckTarget*>(context);
    // A finish without a sheet leaves the specks out and the rest of the plan is still painted.
    if (target->sheet == nullptr) return;
    frontend::CompositeCellRows(*target->sheet, speck.cell, speck.x, speck.y, kSpeckOpacity, target->rgb,
                                target->screen.width, 0, target->screen.height);
}

}  // namespace

void PaintInPlace(const FramePlan& plan, const frontend::FrameFinish& finish, const ScreenGeometry& screen,
                  uint8_t* rgb) {
    auto tables = std::make_unique<WeaveTables>();
    BuildAveragingTable(*tables);
    SpeckTarget target{finish.sheet, rgb, screen};
    PaintPlanInPlace(plan, *tables, screen, rgb, WeaveRow_C, DrawSpeck, &target);
    const frontend::PixelPasses& passes = frontend::PixelPassesFor(SimdLevel::Reference);
    const bool vignetted = finish.vignette != nullptr && finish.vignette->on();
    const size_t width = static_cast<size_t>(screen.width);
    for (int32_t y = 0; y < screen.height; ++y) {
        uint8_t* row = rgb + RowBytes(screen) * static_cast<size_t>(y);
        const frontend::VignetteRowFactors factors = vignetted ? finish.vignette->RowFactors(y)
                                                               : frontend::VignetteRowFactors{};
        // The tone pass takes the vignette factors too, so one call does both; the vignette pass
        // runs only when there is no tone. With the vignette off, the tone pass gets default
        // factors.
        if (finish.tone != nullptr) {
            passes.tone(row, width, *finish.tone, factors);
        } else if (vignetted) {
            passes.vignette(row, width, factors);
        }
    }
}

}  // namespace nitrate::testing
