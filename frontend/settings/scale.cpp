#include "frontend/settings/scale.h"

#include <algorithm>
#include <cmath>

#include "frontend/settings/checks.h"

namespace nitrate::frontend {

Checked<Scale> ParseScale(std::string_view text) {
    if (text == "auto") return Scale{};
    const std::optional<double> factor = ParsePlainDecimal(text);
    if (!factor || *factor < kSmallestScale || *factor > kLargestScale) {
        return Checked<Scale>::Refused("\"" + std::string(text) + "\" is not a scale: auto or a number from " +
                                       ScaleName(Scale{false, kSmallestScale}) + " to " +
                                       ScaleName(Scale{false, kLargestScale}));
    }
    return Scale{false, *factor};
}

std::string ScaleName(const Scale& scale) {
    return scale.automatic ? "auto" : PlainDecimal(scale.factor);
}

double ResolveScale(const Scale& scale, int32_t pictureWidth, int32_t pictureHeight) {
    if (!scale.automatic) return scale.factor;
    const int32_t shorter = std::min(pictureWidth, pictureHeight);
    return std::clamp(static_cast<double>(shorter) / kScaleReferenceHeight, 1.0, kLargestScale);
}

SetValues ScaledValues(const SetValues& values, double factor) {
    const int32_t weave = values[kWeave];
    // An amplitude that switches the effect off (a negative one, or the
    // largest, whose weave level wraps) does so whatever its size.
    if (factor == 1.0 || weave < 0 || weave == INT32_MAX) return values;
    // Kept below the largest, which would switch the effect off.
    SetValues scaled = values;
    scaled[kWeave] = static_cast<int32_t>(std::clamp(std::round(weave * factor), 0.0, 2147483646.0));
    return scaled;
}

int32_t ScaledScratchWidth(double factor) {
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(factor)));
}

}  // namespace nitrate::frontend
