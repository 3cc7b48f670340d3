#pragma once

#include <cstdint>

#include "effect/frame_plan.h"
#include "frontend/painting/band_painter.h"

namespace nitrate::testing {

// What our hosts' painting is held to: a planned frame painted over one
// packed RGB picture step after step, as the plug-in's Draw paints it (the
// weave with the reference row function, the specks drawn from the
// finish's sheet where the host draws them, the scratches), then toned and
// vignetted row by row by the reference passes.
void PaintInPlace(const FramePlan& plan, const frontend::FrameFinish& finish, const ScreenGeometry& screen,
                  uint8_t* rgb);

}  // namespace nitrate::testing
