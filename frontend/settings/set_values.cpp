/*
 * Describes the six numbers of a set command, lays a command out as an array and writes such an
 * array as text. The order of SetValue ties these together: the rows of kInfo, the array ValuesOf
 * fills and the numbers FormatSetCommand writes all follow it.
 */
#include "frontend/settings/set_values.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "effect/scratches.h"
#include "effect/specks.h"

namespace nitrate::frontend {

namespace {

// Indexed by SetValue, so a row out of the enum's order would give a value another one's name and
// range.
constexpr SetValueInfo kInfo[kSetValueCount] = {
    {"weave", "largest shift in pixels of the blended copy", "a negative value switches the effect off", 10},
    {"grain", "strength of the grain pattern", "above 63 the pattern wraps", 16},
    {"flicker", "strength of the eight-frame brightness wave", "at 64 and above its peaks wrap", 8},
    {"scratches", "mean number of scratches on screen, in hundredths", "", 100 * kScratchSlots},
    {"specks", "mean number of specks per frame, in hundredths", "", 100 * kMostSpecks},
    {"sprite", "the host's sprite whose cells are drawn as specks", "", 100},
};

}  // namespace

const SetValueInfo& InfoOf(SetValue value) { return kInfo[value]; }

SetValues ValuesOf(const SetCommand& command) {
    return {command.weave, command.grain, command.flicker, command.scratchesTimes100, command.specksTimes100,
            command.sprite};
}

std::string FormatSetCommand(const SetValues& values) {
    std::string text = "s";
    // The values 2, 10, 0, 0, 0, 0 become "s,2,10,0,0,0,0".
    for (int32_t value : values) text += "," + std::to_string(value);
    return text;
}

}  // namespace nitrate::frontend
