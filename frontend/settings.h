#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/looks.h"
#include "frontend/scale.h"
#include "frontend/set_values.h"
#include "frontend/tone.h"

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

// What a user or a host has chosen. Whatever is left unchosen comes from
// the look; see Resolve.
struct Choices {
    std::string look;                    // a look's name; empty: none chosen
    std::optional<SetValues> setCommand;  // the values of a set command
    std::array<std::optional<int32_t>, kSetValueCount> values;
    std::optional<Tone> tone;
    std::optional<double> vignette;
    Scale scale;
    uint32_t seed = 1;
    bool everyDraw = false;
};

// The settings the choices stand for. Each of the six values comes from,
// in the order in which they win: the value chosen on its own, the set
// command, the look, the default look. Tone and vignette come from their
// own choice, then the look; a set command without a look is the plug-in's
// own picture, without toning or vignette.
EffectSettings Resolve(const Choices& choices);

// The settings of a named look, with the default seed and scale.
EffectSettings SettingsForLook(const Look& look);

// The start-up flag's name as a choice, and the tool's flag.
inline constexpr const char* kEveryDrawChoice = "every-draw";
// The tool's options for a user's speck sheet, beside the choices'.
inline constexpr const char* kSpeckSheetOption = "speck-sheet";
inline constexpr const char* kCellsOption = "cells";

// The "nitrate preview" command line that makes the frames of these choices
// (each spelled as the option of its name, "--weave 3"), on `picture` (the
// built-in one when empty) and with a speck sheet when `sheet` is named.
std::string PreviewCommand(const Choices& choices, std::string_view picture, std::string_view sheet = {},
                           int32_t cells = 0);

// Makes one choice from a user's text, by the name of its row in the
// setting table: "look", "set", a value's name ("weave" ... "sprite"),
// "tone", "vignette", "scale", "seed" or "every-draw" ("0" or "1"). A
// choice made stays made until it is forgotten. Returns why the text was
// refused, leaving the choices as they were.
std::optional<std::string> Choose(Choices& choices, std::string_view name, std::string_view text);

// Leaves the named choice unmade again: the picked look gives its value
// (the default seed, scale and flag where a look gives none).
void Forget(Choices& choices, std::string_view name);

}  // namespace nitrate::frontend
