#include "effect/frame_plan.h"

namespace nitrate {

void PaintPlanInPlace(const FramePlan& plan, WeaveTables& tables, const ScreenGeometry& screen,
                      uint8_t* picture, WeaveRowFn row, SpeckFn drawSpeck, void* context) {
    if (!plan.running) return;
    SpreadOffsets(plan.offset, tables.frame);
    // Each row reads the rows below it before they are reached, so one
    // picture serves as both.
    uint8_t* const end = picture + PictureBytes(screen);
    const WeaveBand whole{0, screen.height, picture, end, picture + plan.shifts.rows * RowBytes(screen), end};
    WeaveRows(tables, plan.shifts, plan.rowGrain, screen, whole, row);
    for (int32_t i = 0; i < plan.specks.count; ++i) drawSpeck(context, plan.speckSprite, plan.specks.speck[i]);
    for (int32_t i = 0; i < plan.scratches.count; ++i) {
        PaintScratchRows(plan.scratches.line[i], screen, plan.scratchWidth, 0, screen.height, picture);
    }
}

}  // namespace nitrate
