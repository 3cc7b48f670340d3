#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nitrate::frontend {

// How a setting's text is read (see Choose) and how a host presents it.
enum class SettingKind {
    Look,        // a look's name
    SetCommand,  // "s,W,G,F,S,P,N"
    SetValue,    // one of the six values: a whole number within 32 bits
    Tone,        // none, sepia, mono or RRGGBB
    Vignette,    // a plain decimal from 0 to 1
    Scale,       // auto or a plain decimal
    Seed,        // a whole number in decimal digits
    Flag,        // present or not: 0 or 1
    FilmRate,    // film frames a second
    SpeckSheet,  // a PNG file
    Cells,       // a whole number of sheet cells
    Rate,        // the page's ticks or draws a second
    ToneColour,  // RRGGBB, for a tone of the user's colour
    Advance,     // the filter's switch: a new frame on every update
    TimeUnit,    // the unit of a video host's times: seconds or milliseconds
};

// Which of our hosts take a setting.
enum SettingHosts : unsigned {
    kToolHost = 1u << 0,
    kFilterHost = 1u << 1,
    kPageHost = 1u << 2,
};

// One setting our hosts take. Every host lists its options, parameters and
// fields, their limits, defaults and help from these rows.
struct Setting {
    std::string name;         // --name on a command line; the field's and parameter's name
    SettingKind kind;
    std::string valueName;    // the value in help texts: "N", "TONE"; empty for a flag
    std::string defaultText;  // as a user writes it; empty: the look's, or none
    // What is taken, and where the setting does what its help says (the
    // sliders' range); both 0 to 0 where the kind has no numbers.
    double least, most;
    double usefulLeast, usefulMost;
    std::string help;  // what it does, as every host says it
    unsigned hosts;
};

// Whether Choose takes a setting of this kind as one of the effect's
// choices; the others belong to a host (its sheet, its rates).
constexpr bool IsEffectChoice(SettingKind kind) {
    return kind == SettingKind::Look || kind == SettingKind::SetCommand || kind == SettingKind::SetValue ||
           kind == SettingKind::Tone || kind == SettingKind::Vignette || kind == SettingKind::Scale ||
           kind == SettingKind::Seed || kind == SettingKind::Flag;
}

const std::vector<Setting>& SettingTable();
const Setting* FindSetting(std::string_view name);

// The name as a video host shows a parameter: spaces for dashes, "film rate".
std::string ParameterName(const Setting& setting);

// The value of a SetValue setting: its place in a set command.
std::optional<int> SetValueIndex(std::string_view name);

}  // namespace nitrate::frontend
