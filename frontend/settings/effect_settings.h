#pragma once

#include <cstdint>

#include "frontend/settings/looks.h"
#include "frontend/settings/scale.h"
#include "frontend/settings/set_values.h"
#include "frontend/settings/tone.h"

namespace nitrate::frontend {

// What one of our hosts runs: the six values of the plug-in's set command
// and its start-up flag, the seed, and the scale, toning and vignette of our
// own hosts. The set command's text is made from the values only where the
// host hands it to the plug-in.
struct EffectSettings {
    SetValues values = kDefaultValues;
    bool everyDraw = false;
    uint32_t seed = 1;  // never one from which the generator stands still
    Scale scale;
    Tone tone;
    double vignette = 0.0;
};

}  // namespace nitrate::frontend
