#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/set_command.h"

namespace nitrate::frontend {

// The six values of a set command, as our hosts present them one by one:
// the tool's options, the filter's parameters and the page's fields share
// these names and ranges.
enum SetValue : int { kWeave, kGrain, kFlicker, kScratches, kSpecks, kSprite, kSetValueCount };

struct SetValueInfo {
    const char* name;     // option, parameter and field name
    const char* meaning;  // for help texts
    // Where the value does what its meaning says, from 0: the sliders' range.
    // A set command takes any 32-bit value; the plug-in reads it as it is.
    int32_t usefulMax;
};

const SetValueInfo& InfoOf(SetValue value);

using SetValues = std::array<int32_t, kSetValueCount>;
SetValues ValuesOf(const SetCommand& command);

// The set command as the plug-in reads it: "s,W,G,F,S,P,N".
std::string FormatSetCommand(const SetValues& values);

// A fraction from 0 to 1 (a video host's slider) for the useful range of a
// value, rounded to the nearest whole value, and back. Fractions outside 0
// to 1 are taken at the nearer end; one that is not a number is none.
std::optional<int32_t> ValueOfFraction(SetValue value, double fraction);
double FractionOfValue(SetValue value, int32_t setValue);

}  // namespace nitrate::frontend
