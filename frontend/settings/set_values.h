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
    // What values past the useful range do, for the hosts that take them
    // (empty: nothing to say).
    const char* beyondUseful;
    // Where the value does what its meaning says, from 0: the sliders' range.
    // A set command takes any 32-bit value; the plug-in reads it as it is.
    int32_t usefulMax;
};

const SetValueInfo& InfoOf(SetValue value);

using SetValues = std::array<int32_t, kSetValueCount>;
SetValues ValuesOf(const SetCommand& command);

// The set command as the plug-in reads it: "s,W,G,F,S,P,N".
std::string FormatSetCommand(const SetValues& values);


}  // namespace nitrate::frontend
