#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/settings/checked.h"
#include "frontend/settings/set_values.h"

namespace nitrate::frontend {

// The effect measures in pixels; a scale carries the look to larger
// pictures: it multiplies the weave amplitude, the size of the built-in
// speck sheet and the width of the scratches. At 1 every byte is the
// plug-in's own.
struct Scale {
    bool automatic = true;  // from the picture's shorter side, relative to 480 lines
    double factor = 1.0;    // when not automatic
};

inline constexpr double kSmallestScale = 0.25;
inline constexpr double kLargestScale = 32.0;
inline constexpr int32_t kScaleReferenceHeight = 480;

// "auto" or a plain decimal from 0.25 to 32.
Checked<Scale> ParseScale(std::string_view text);
std::string ScaleName(const Scale& scale);

// The factor for a picture of this size. An automatic scale follows the
// shorter side, so a portrait photo gets the scale of the same photo in
// landscape and a long strip is not wrecked; it never goes below 1, so
// pictures up to 480 lines show the plug-in's own look, nor above the
// largest scale.
double ResolveScale(const Scale& scale, int32_t pictureWidth, int32_t pictureHeight);

// The values of a set command with the weave amplitude scaled (rounded,
// within int32), so that the effect stays on or off as the values have it;
// the values themselves at a factor of 1.
SetValues ScaledValues(const SetValues& values, double factor);

// Scratch width in pixels at this factor, at least 1.
int32_t ScaledScratchWidth(double factor);

}  // namespace nitrate::frontend
