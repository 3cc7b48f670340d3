/*
 * Builds the one list of settings and moves their values in and out of EffectSettings. MakeTable
 * runs once, on the first call of SettingTable, and the same rows are handed out from then on, so
 * pointers from FindSetting stay valid and RowIndex can work from addresses. A row's field says
 * where its value belongs; PutSetting and GetSetting visit that field, and an empty one means the
 * effect has no place for the setting. The remaining functions derive names and help texts from
 * the rows.
 */
#include "frontend/settings/setting_table.h"

#include <type_traits>

#include "frontend/settings/checks.h"
#include "frontend/settings/film_time.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/scale.h"
#include "frontend/settings/set_values.h"
#include "frontend/settings/tone.h"

namespace nitrate::frontend {

namespace {

// Leaves out kObsHost, despite the name: rows the OBS filter takes add it themselves.
constexpr unsigned kEveryHost = kToolHost | kFilterHost | kPageHost | kElementHost;
// The video hosts that address frames by time.
constexpr unsigned kVideoHosts = kFilterHost | kElementHost;
// The page's timer and draw rates, as a game's host runs them.
constexpr double kFastestPageRate = 240.0;

// std::to_string on a double would write "240.000000"; going through int64_t gives "240". A
// fraction is cut off, not rounded.
std::string Whole(double value) { return std::to_string(static_cast<int64_t>(value)); }

// Row order and parameter numbers are independent: the second row has parameter 7 and the advance
// switch, far down, has 1. Numbers 0 to 14 are taken, so the next free one is 15. FindSetting
// returns the first row of a name, so names must differ.
std::vector<Setting> MakeTable() {
    // The filter's parameter numbers are a stable ABI: projects and ffmpeg's
    // positional lists name parameters by number, so a new one takes the
    // next free number.
    std::vector<Setting> table;
    // Has no field, since a look is not one value in the settings; IsEffectChoice therefore tests
    // for this kind by itself.
    table.push_back({.name = kLookChoice, .kind = SettingKind::Look, .valueName = "NAME", .defaultText = kDefaultLook,
                     .help = "a named look: its set command, tone and vignette (" + LookNames() + ")",
                     .hosts = kEveryHost | kObsHost, .parameter = 0, .pageLabel = "Named look"});
    // Its field is the whole array of six values, so putting it overwrites whatever single values
    // were put before. It stands ahead of the rows for the single values, and code that applies
    // rows in table order lets those win.
    table.push_back({.name = kSetChoice, .kind = SettingKind::SetCommand, .valueName = "TEXT",
                     .help = "set command such as " + FormatSetCommand(kDefaultValues) +
                             ": s,WEAVE,GRAIN,FLICKER,SCRATCHESx100,SPECKSx100,SPRITE; alone, the plug-in's own "
                             "picture, without toning or vignette; with a look, the look gives only those two",
                     .hosts = kEveryHost, .field = &EffectSettings::values, .fromLook = true,
                     .parameter = 7});
    // One row for each value, with name and range from InfoOf. The loop index is also the value's
    // place in the array, which the field and the parameter number build on.
    for (int i = 0; i < kSetValueCount; ++i) {
        const SetValue value = static_cast<SetValue>(i);
        const SetValueInfo& info = InfoOf(value);
        // The sprite names a host's sprite sheet, which a video host has not.
        const bool sprite = value == kSprite;
        // Weave to specks get parameters 2 to 6. The sprite, at index 5, would get 7, which is the
        // set command's, so it gets -1. An empty beyondUseful starts with the terminating zero, so
        // the test on its first character leaves out the "; ". A value in hundredths reads 250 for
        // a mean of 2.5.
        table.push_back({.name = info.name, .kind = SettingKind::SetValue, .valueName = "N",
                         .least = kLeastSetValue, .most = kMostSetValue,
                         .usefulMost = static_cast<double>(info.usefulMax),
                         .help = *info.beyondUseful ? std::string(info.meaning) + "; " + info.beyondUseful : info.meaning,
                         .usefulHelp = info.meaning,
                         .hosts = sprite ? kToolHost | kPageHost : kEveryHost | kObsHost, .field = value,
                         .fromLook = true, .parameter = sprite ? -1 : 2 + i,
                         .hundredths = value == kScratches || value == kSpecks});
    }
    // No default text: unchosen, the tone comes from the look.
    table.push_back({.name = "tone", .kind = SettingKind::Tone, .valueName = "TONE",
                     .help = "colour of the stock: " + ToneChoices(), .hosts = kEveryHost | kObsHost,
                     .field = &EffectSettings::tone, .fromLook = true, .parameter = 10});
    // Has no field, so PutSetting does nothing with it and IsEffectChoice is false: a host that
    // offers it must bring the colour into the tone itself.
    table.push_back({.name = "tone-colour", .kind = SettingKind::ToneColour, .valueName = "RRGGBB",
                     .defaultText = kSepiaColour,
                     .help = "the colour of the stock where the tone is the user's colour",
                     .hosts = kVideoHosts | kPageHost | kObsHost, .parameter = 13});
    // The lower limits are left at the struct's 0, so the range runs from 0, off, to
    // kStrongestVignette.
    table.push_back({.name = "vignette", .kind = SettingKind::Decimal, .valueName = "V",
                     .most = kStrongestVignette, .usefulMost = kStrongestVignette,
                     .help = "darkened gate: 0 off, 1 the strongest", .hosts = kEveryHost | kObsHost,
                     .field = &EffectSettings::vignette, .fromLook = true, .parameter = 11});
    // The useful range of 1 to 4 is narrower than the limits and serves sliders; a typed scale is
    // checked against kSmallestScale and kLargestScale by ParseScale. The limits here repeat those
    // constants for hosts that list them.
    table.push_back({.name = "scale", .kind = SettingKind::Scale, .valueName = "SCALE", .defaultText = "auto",
                     .least = kSmallestScale, .most = kLargestScale, .usefulLeast = 1, .usefulMost = 4,
                     .help = "auto (the picture's shorter side over " + std::to_string(kScaleReferenceHeight) +
                             " lines, at least 1) or a factor from " + ScaleName(Scale{false, kSmallestScale}) +
                             " to " + ScaleName(Scale{false, kLargestScale}) +
                             " for the weave, the built-in specks and the scratch width",
                     .hosts = kEveryHost | kObsHost, .field = &EffectSettings::scale, .writtenAlways = true,
                     .parameter = 9,
                     // The page starts at 1, as the plug-in draws, since game makers tune for it.
                     .suggested = "1\tauto\t1.5\t2\t3\t4", .pageDefault = "1", .pageDefaultWhy = "as the plug-in"});
    // The useful range equals the limits, as no seed is better than another. The value is a
    // uint32_t, which a double limit holds exactly.
    table.push_back({.name = "seed", .kind = SettingKind::Seed, .valueName = "N", .defaultText = kDefaultSeed,
                     .least = kLeastSeed, .most = kMostSeed, .usefulLeast = kLeastSeed, .usefulMost = kMostSeed,
                     .help = "seed of the random source, " + std::to_string(kLeastSeed) + " to " +
                             std::to_string(kMostSeed),
                     .hosts = kEveryHost | kObsHost, .field = &EffectSettings::seed, .writtenAlways = true,
                     .atStartUp = true, .parameter = 8});
    table.push_back({.name = kEveryDrawChoice, .kind = SettingKind::Flag, .defaultText = "0", .most = 1,
                     .usefulMost = 1,
                     .help = "start-up flag: every Draw is a new frame, as with a non-zero start-up text",
                     .hosts = kToolHost | kPageHost, .field = &EffectSettings::everyDraw, .atStartUp = true,
                     .pageLabel = "Every draw is a new frame (start-up text 1)"});
    // Belongs to the host's clock, not to the effect, so it has no field. The useful range equals
    // the limits, yet ValueOfFraction takes its fraction of the most alone.
    table.push_back({.name = "film-rate", .kind = SettingKind::FilmRate, .valueName = "FPS",
                     .defaultText = Whole(kDefaultFilmRate), .least = kSlowestFilmRate, .most = kFastestFilmRate,
                     .usefulLeast = kSlowestFilmRate, .usefulMost = kFastestFilmRate,
                     .help = "film frames a second, for frames addressed by time", .hosts = kVideoHosts | kObsHost,
                     .parameter = 12});
    // Read like a flag, as "0" or "1", but a kind of its own, so its refusal speaks of a switch.
    // It keeps parameter 1 although it stands late in the list.
    table.push_back({.name = "advance-on-every-update", .kind = SettingKind::Advance, .defaultText = "0",
                     .most = 1, .usefulMost = 1,
                     .help = "a new frame on every update, whatever time the host passes", .hosts = kVideoHosts,
                     .parameter = 1});
    // The default is the constant the reader compares with, so it is accepted when read back.
    table.push_back({.name = "time-unit", .kind = SettingKind::TimeUnit, .valueName = "UNIT",
                     .defaultText = kSeconds,
                     .help = "the unit of the host's times: " + std::string(kSeconds) +
                             ", or " + kMilliseconds + " as ffmpeg passes them",
                     .hosts = kFilterHost, .parameter = 14, .unsetInOlderProjects = true});
    // Neither default nor limits: an empty text is refused by the reader, so a host must treat "no
    // sheet" as the setting left out.
    table.push_back({.name = kSpeckSheetOption, .kind = SettingKind::SpeckSheet, .valueName = "PNG",
                     .help = "speck sprite sheet PNG with alpha (default: built-in dust and hairs)",
                     .hosts = kToolHost | kPageHost | kObsHost, .pageLabel = "Speck sprite sheet (PNG with alpha)"});
    // The limit of 1 keeps a sheet from having no cells. 64 ends the useful range only; counts up
    // to kMostSheetCells are taken.
    table.push_back({.name = kCellsOption, .kind = SettingKind::Cells, .valueName = "N", .least = 1,
                     .most = kMostSheetCells, .usefulLeast = 1, .usefulMost = 64,
                     .help = "number of cells side by side in the speck sheet, 1 to " +
                             std::to_string(kMostSheetCells),
                     .hosts = kToolHost | kPageHost | kObsHost, .pageLabel = "Cells side by side",
                     // The tool asks for the count with a sheet; the page starts at the built-in sheet's.
                     .pageDefault = "8"});
    // The least stays at 0, so the timer can be stopped, while the draw rate below starts at 1.
    // ParseRate finds both rows by these names and reads its limits from them.
    table.push_back({.name = "tick-rate", .kind = SettingKind::Rate, .valueName = "N", .defaultText = "25",
                     .most = kFastestPageRate, .usefulMost = 60,
                     .help = "the game's timer ticks a second, 0 to " + Whole(kFastestPageRate) +
                             ": a draw after one or more makes a new frame",
                     .hosts = kToolHost | kPageHost, .pageLabel = "Timer ticks per second"});
    table.push_back({.name = "draw-rate", .kind = SettingKind::Rate, .valueName = "N", .defaultText = "25",
                     .least = 1, .most = kFastestPageRate, .usefulLeast = 1, .usefulMost = 60,
                     .help = "the game's draws a second, 1 to " + Whole(kFastestPageRate) +
                             ": a draw without a tick since the last repeats its random choices",
                     .hosts = kToolHost | kPageHost, .pageLabel = "Draws per second"});
    return table;
}

}  // namespace

// These strings are handed to scripts, so changing one breaks a script that compares it. They are
// not always the enum's words: SetCommand is "set" and SetValue is "value".
const char* SettingKindName(SettingKind kind) {
    switch (kind) {
        case SettingKind::Look: return "look";
        case SettingKind::SetCommand: return "set";
        case SettingKind::SetValue: return "value";
        case SettingKind::Tone: return "tone";
        case SettingKind::Decimal: return "decimal";
        case SettingKind::Scale: return "scale";
        case SettingKind::Seed: return "seed";
        case SettingKind::Flag: return "flag";
        case SettingKind::FilmRate: return "film-rate";
        case SettingKind::SpeckSheet: return "speck-sheet";
        case SettingKind::Cells: return "cells";
        case SettingKind::Rate: return "rate";
        case SettingKind::ToneColour: return "tone-colour";
        case SettingKind::Advance: return "advance";
        case SettingKind::TimeUnit: return "time-unit";
    }
    return "";
}

const std::vector<Setting>& SettingTable() {
    // A local static is built on first use, once even with several threads. Nothing MakeTable
    // calls may come back to SettingTable or FindSetting, as entering the initialisation again is
    // undefined. Being const, the vector never moves its rows.
    static const std::vector<Setting> table = MakeTable();
    return table;
}

// The value must hold the type of the field's place, as ReadSetting stores it for the row's kind;
// otherwise std::get throws and the settings stay as they were. An empty field leaves them
// untouched.
void PutSetting(const SettingField& field, EffectSettings& settings, const SettingValue& value) {
    std::visit(
        [&](auto place) {
            using Place = decltype(place);
            // A SetValue is an index into the array, not a pointer to member, so it needs its own
            // branch. With weave and 5, only the first of the six numbers changes.
            if constexpr (std::is_same_v<Place, SetValue>) {
                settings.values[place] = std::get<int32_t>(value);
            } else if constexpr (!std::is_same_v<Place, std::monostate>) {
                // The expression settings.*place is an lvalue, so decltype gives a reference; it
                // is stripped because std::get needs the plain alternative type.
                settings.*place = std::get<std::remove_reference_t<decltype(settings.*place)>>(value);
            }
        },
        field);
}

SettingValue GetSetting(const SettingField& field, const EffectSettings& settings) {
    return std::visit(
        [&](auto place) -> SettingValue {
            using Place = decltype(place);
            if constexpr (std::is_same_v<Place, SetValue>) {
                return settings.values[place];
            } else if constexpr (std::is_same_v<Place, std::monostate>) {
                return false;
            } else {
                return settings.*place;
            }
        },
        field);
}

// The setting must be a row of SettingTable itself. A copy has another address, and the difference
// would be meaningless.
size_t RowIndex(const Setting& setting) { return static_cast<size_t>(&setting - SettingTable().data()); }

// Compares names exactly, dashes and case included, so "film rate" finds nothing. An unknown name
// gives null, which callers have to test unless the name is known to be a row's.
const Setting* FindSetting(std::string_view name) {
    for (const Setting& setting : SettingTable()) {
        if (setting.name == name) return &setting;
    }
    return nullptr;
}

// Works on the text passed in, so a host can give the full help or the useful part and get the
// same ending. Kinds without a case come back unchanged, the tone colour among them.
std::string VideoHostHelp(const Setting& setting, const std::string& help) {
    switch (setting.kind) {
        case SettingKind::Look:
            return help + "; gives the values left unset";
        case SettingKind::SetCommand:
            return help + "; empty: the look's";
        case SettingKind::Tone:
            return help + ", or " + kToneFromColour + " for the tone colour's; empty: the look's";
        default:
            return help;
    }
}

std::string ParameterName(const Setting& setting) {
    std::string name = setting.name;
    // Changes a copy, so the row keeps its dashes: "tone-colour" is shown as "tone colour". The
    // result is for display and no longer works with FindSetting where a dash was replaced.
    for (char& c : name) c = c == '-' ? ' ' : c;
    return name;
}

// Searches the six values' own descriptions, not the table, so the index fits SetValues and is not
// a row number: "flicker" gives 2. Other settings' names, "set" included, give nothing.
std::optional<int> SetValueIndex(std::string_view name) {
    for (int i = 0; i < kSetValueCount; ++i) {
        if (name == InfoOf(static_cast<SetValue>(i)).name) return i;
    }
    return std::nullopt;
}

}  // namespace nitrate::frontend
