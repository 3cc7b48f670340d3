#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontend/settings/effect_settings.h"

namespace nitrate::frontend {

// How a setting's text is read and written (see setting_kinds.h), and how
// a host presents it.
enum class SettingKind {
    Look,        // a look's name
    SetCommand,  // "s,W,G,F,S,P,N"
    SetValue,    // one of the six values: a whole number within 32 bits
    Tone,        // none, sepia, mono or RRGGBB
    Decimal,     // a plain decimal within the row's limits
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

// The kind's name in the descriptions our engines hand their scripts:
// "value", "tone-colour".
const char* SettingKindName(SettingKind kind);

// A setting's value as its kind reads it: a flag's bool, a value's or the
// cells' int32_t, a seed's or a rate's uint32_t, a decimal's or film
// rate's double, a look's, file's or time unit's name, a set command's
// values, a tone (also a tone colour's), a scale.
using SettingValue = std::variant<bool, int32_t, uint32_t, double, std::string, SetValues, Tone, Scale>;

// Where a setting's value goes in the effect's settings: a member of the
// type its kind reads, or one of the six values; nothing for a setting
// the effect does not take.
using SettingField = std::variant<std::monostate, SetValue, SetValues EffectSettings::*, Tone EffectSettings::*,
                                  double EffectSettings::*, Scale EffectSettings::*, uint32_t EffectSettings::*,
                                  bool EffectSettings::*>;

// Puts a value of the field's type into its place in the settings, and
// reads it back from there.
void PutSetting(const SettingField& field, EffectSettings& settings, const SettingValue& value);
SettingValue GetSetting(const SettingField& field, const EffectSettings& settings);

// Which of our hosts take a setting.
enum SettingHosts : unsigned {
    kToolHost = 1u << 0,
    kFilterHost = 1u << 1,
    kPageHost = 1u << 2,
    kElementHost = 1u << 3,  // the GStreamer element
    kObsHost = 1u << 4,  // the OBS Studio filter
};

// One setting our hosts take. Every host lists its options, parameters and
// fields, their limits, defaults and help from these rows, and reads,
// writes and applies their values through them.
struct Setting {
    std::string name{};         // --name on a command line; the field's and parameter's name
    SettingKind kind{};
    std::string valueName{};    // the value in help texts: "N", "TONE"; empty for a flag
    std::string defaultText{};  // as a user writes it; empty: the look's, or none
    // What is taken, and where the setting does what its help says (the
    // sliders' range); both 0 to 0 where the kind has no numbers.
    double least = 0, most = 0;
    double usefulLeast = 0, usefulMost = 0;
    std::string help{};  // what it does, as hosts that take every value say it
    // What it does within its useful range, as hosts whose controls end
    // there say it (a slider, a filter's 0 to 1); empty: the help.
    std::string usefulHelp{};
    unsigned hosts = 0;
    // Where one of the effect's choices puts its value; none for the look,
    // which Resolve starts from, and for a host's own settings.
    SettingField field{};
    bool fromLook = false;       // unchosen, the look gives it
    bool writtenAlways = false;  // on every command line made from choices: its default where unchosen
    bool atStartUp = false;      // given at the game's start-up only: a change starts the film afresh
    int parameter = -1;          // the filter's parameter number (a stable ABI); -1: none
    // The parameter came after projects were saved without it: a host that
    // sets every other parameter before the first frame sets them all, as
    // it did then (see the filter's given values).
    bool unsetInOlderProjects = false;
    bool hundredths = false;     // a value in hundredths of a mean, as hosts explain it
    // How the tuner page shows it, where the kind's way does not say all:
    // its label (empty: the name, as a video host shows it), the page's
    // group of controls (empty: the kind's), the values its list offers (by
    // tabs), and where the page starts other than the tool, with why (as the
    // page says it). Literals, as they are the page's alone.
    const char* pageLabel = "";
    const char* pageGroup = "";
    const char* suggested = "";
    const char* pageDefault = "";
    const char* pageDefaultWhy = "";
};

inline constexpr const char* kLookChoice = "look";
inline constexpr const char* kSetChoice = "set";
// The start-up flag's name as a choice, and the tool's flag.
inline constexpr const char* kEveryDrawChoice = "every-draw";
// The tool's options for a user's speck sheet, beside the choices'.
inline constexpr const char* kSpeckSheetOption = "speck-sheet";
inline constexpr const char* kCellsOption = "cells";

// Whether a setting is one of the effect's choices (see Choose); the
// others belong to a host (its sheet, its rates).
inline bool IsEffectChoice(const Setting& setting) {
    return setting.kind == SettingKind::Look || !std::holds_alternative<std::monostate>(setting.field);
}

const std::vector<Setting>& SettingTable();
const Setting* FindSetting(std::string_view name);
// A row's place in the table.
size_t RowIndex(const Setting& setting);

// What a setting does, as a host that takes only its useful range says it.
inline const std::string& UsefulHelp(const Setting& setting) {
    return setting.usefulHelp.empty() ? setting.help : setting.usefulHelp;
}

// `help` (the row's, or its useful part) as a video host (the filter, the
// GStreamer element) explains a text: what the look gives, and what an
// empty set command or tone leaves to the look.
std::string VideoHostHelp(const Setting& setting, const std::string& help);

// The name as a video host shows a parameter: spaces for dashes, "film rate".
std::string ParameterName(const Setting& setting);

// The value of a SetValue setting: its place in a set command.
std::optional<int> SetValueIndex(std::string_view name);

}  // namespace nitrate::frontend
