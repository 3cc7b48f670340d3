/*
 * Turns a scale choice into text and back, settles it to one factor for a picture's size, and
 * applies a factor to a set command's weave and to the scratch width. An automatic choice has no
 * factor of its own until ResolveScale sees the picture.
 */
#include "frontend/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frontend/checks.h"
#include "shell/set_command.h"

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
    // The cast keeps the fraction that integer division would drop. A shorter side below the
    // reference height still gives 1.
    return std::clamp(static_cast<double>(shorter) / kScaleReferenceHeight, 1.0, kLargestScale);
}

std::string ScaledSetCommand(const std::string& command, double factor) {
    const std::optional<SetCommand> values = ReadSetCommand(command.c_str());
    // Unreadable text goes back untouched, as at factor 1. Otherwise only the weave changes: 3 at
    // factor 1.5 is 4.5, rounded to 5.
    if (factor == 1.0 || !values) return command;
    // A negative amplitude switches the effect off whatever its size.
    const double weave = values->weave < 0 ? values->weave : std::round(values->weave * factor);
    // Kept below the largest int32, whose weave level would wrap and switch the effect off.
    const auto scaled = static_cast<int32_t>(std::clamp(weave, -2147483648.0, 2147483646.0));
    // Six numbers of up to 11 characters, the "s,", five commas and the end byte need 74.
    char text[96];
    std::snprintf(text, sizeof text, "s,%d,%d,%d,%d,%d,%d", scaled, values->grain, values->flicker,
                  values->scratchesTimes100, values->specksTimes100, values->sprite);
    return text;
}

// Halves round up, so 2.5 gives 3; 0.4 rounds to 0 and is raised to 1.
int32_t ScaledScratchWidth(double factor) {
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(factor)));
}

}  // namespace nitrate::frontend
