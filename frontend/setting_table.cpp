/*
 * Describes the settings that hosts offer as one table and answers lookups by name. The table is
 * put together on first use from limits, defaults and names kept in other headers, so ranges and
 * much of the help text follow those constants. Each row carries the bits of the hosts it applies
 * to. FindSetting searches that table, while SetValueIndex asks InfoOf directly, the same source
 * the set-value rows take their names from, so the two agree.
 */
#include "frontend/setting_table.h"

#include "frontend/checks.h"
#include "frontend/film_timeline.h"
#include "frontend/looks.h"
#include "frontend/scale.h"
#include "frontend/set_values.h"
#include "frontend/settings.h"
#include "frontend/tone.h"

namespace nitrate::frontend {

namespace {

// Hosts are bits in one mask, so a row can name several by joining them with |.
constexpr unsigned kEveryHost = kToolHost | kFilterHost | kPageHost;
// The page's timer and draw rates, as a game's host runs them.
constexpr double kFastestPageRate = 240.0;

// Drops any fraction, so it suits whole rates only: 240.0 gives "240", where std::to_string on the
// double itself would give "240.000000".
std::string Whole(double value) { return std::to_string(static_cast<int64_t>(value)); }

std::vector<Setting> MakeTable() {
    std::vector<Setting> table;
    // Columns in order: name, kind, placeholder for the value, default as text, least and most
    // accepted, the slider's two ends, help text, hosts. Settings that hold text or a choice leave
    // the four numbers at 0.
    table.push_back({"look", SettingKind::Look, "NAME", kDefaultLook, 0, 0, 0, 0,
                     "a named look: its set command, tone and vignette (" + LookNames() + ")",
                     kEveryHost});
    table.push_back({"set", SettingKind::SetCommand, "TEXT", "", 0, 0, 0, 0,
                     "set command such as " + FormatSetCommand(kDefaultValues) +
                         ": s,WEAVE,GRAIN,FLICKER,SCRATCHESx100,SPECKSx100,SPRITE; alone, the plug-in's own picture, "
                         "without toning or vignette; with a look, the look gives only those two",
                     kEveryHost});
    // One row for each value in enum order. The accepted range is wide, since a set command takes
    // any 32-bit value, while the slider stops at usefulMax.
    for (int i = 0; i < kSetValueCount; ++i) {
        const SetValueInfo& value = InfoOf(static_cast<SetValue>(i));
        // The sprite names a host's sprite sheet, which a video host has not.
        const unsigned hosts = i == kSprite ? kToolHost | kPageHost : kEveryHost;
        table.push_back({value.name, SettingKind::SetValue, "N", "", kLeastSetValue, kMostSetValue, 0,
                         static_cast<double>(value.usefulMax),
                         value.meaning,
                         hosts});
    }
    table.push_back({"tone", SettingKind::Tone, "TONE", "", 0, 0, 0, 0,
                     "colour of the stock: " + ToneChoices(), kEveryHost});
    table.push_back({"tone-colour", SettingKind::ToneColour, "RRGGBB", kSepiaColour, 0, 0, 0, 0,
                     "the colour of the stock where the tone is the user's colour", kFilterHost | kPageHost});
    // The 0 and 1 in the help text are typed in, so they don't follow a change to
    // kStrongestVignette.
    table.push_back({"vignette", SettingKind::Vignette, "V", "", 0, kStrongestVignette, 0, kStrongestVignette,
                     "darkened gate: 0 off, 1 the strongest", kEveryHost});
    // The accepted limits are the constants ParseScale checks, and ScaleName writes them both here
    // and in its refusal, so the two messages agree. The slider runs from 1 to 4 on its own.
    table.push_back({"scale", SettingKind::Scale, "SCALE", "auto", kSmallestScale, kLargestScale, 1, 4,
                     "auto (the picture's shorter side over " + std::to_string(kScaleReferenceHeight) +
                         " lines, at least 1) or a factor from " + ScaleName(Scale{false, kSmallestScale}) + " to " +
                         ScaleName(Scale{false, kLargestScale}) +
                         " for the weave, the built-in specks and the scratch width",
                     kEveryHost});
    table.push_back({"seed", SettingKind::Seed, "N", kDefaultSeed, kLeastSeed, kMostSeed, kLeastSeed, kMostSeed,
                     "seed of the random source, " + std::to_string(kLeastSeed) + " to " + std::to_string(kMostSeed),
                     kEveryHost});
    table.push_back({kEveryDrawChoice, SettingKind::Flag, "", "0", 0, 1, 0, 1,
                     "start-up flag: every Draw is a new frame, as with a non-zero start-up text",
                     kToolHost | kPageHost});
    // Defaults are text, hence Whole on the numeric rate; a default with a fraction would lose it
    // here.
    table.push_back({"film-rate", SettingKind::FilmRate, "FPS", Whole(kDefaultFilmRate), kSlowestFilmRate,
                     kFastestFilmRate, kSlowestFilmRate, kFastestFilmRate,
                     "film frames a second, for frames addressed by time",
                     kFilterHost});
    table.push_back({"advance-on-every-update", SettingKind::Advance, "", "0", 0, 1, 0, 1,
                     "a new frame on every update, whatever time the host passes", kFilterHost});
    table.push_back({"time-unit", SettingKind::TimeUnit, "UNIT", kSeconds, 0, 0, 0, 0,
                     "the unit of the host's times, for the whole clip: " + std::string(kSeconds) + ", or " +
                         kMilliseconds + " as ffmpeg passes them",
                     kFilterHost});
    table.push_back({kSpeckSheetOption, SettingKind::SpeckSheet, "PNG", "", 0, 0, 0, 0,
                     "speck sprite sheet PNG with alpha (default: built-in dust and hairs)", kToolHost | kPageHost});
    table.push_back({kCellsOption, SettingKind::Cells, "N", "", 1, kMostSheetCells, 1, 64,
                     "number of cells side by side in the speck sheet, 1 to " + std::to_string(kMostSheetCells),
                     kToolHost | kPageHost});
    // Ticks may be 0 a second but draws may not. With 25 ticks and 50 draws, about every second
    // draw has no new tick and repeats its choices; with 50 ticks and 25 draws, the two ticks
    // before a draw still make one new frame.
    table.push_back({"tick-rate", SettingKind::Rate, "N", "25", 0, kFastestPageRate, 0, 60,
                     "the game's timer ticks a second, 0 to " + Whole(kFastestPageRate) +
                         ": a draw after one or more makes a new frame",
                     kToolHost | kPageHost});
    table.push_back({"draw-rate", SettingKind::Rate, "N", "25", 1, kFastestPageRate, 1, 60,
                     "the game's draws a second, 1 to " + Whole(kFastestPageRate) +
                         ": a draw without a tick since the last repeats its random choices",
                     kToolHost | kPageHost});
    return table;
}

}  // namespace

// Built on the first call, which C++ makes safe across threads, and never changed afterwards.
// References to the table and pointers to its rows therefore stay valid until the program's static
// objects are destroyed.
const std::vector<Setting>& SettingTable() {
    static const std::vector<Setting> table = MakeTable();
    return table;
}

// Matches the exact name, dashes and case included, and gives null when no row has it. A name from
// ParameterName, such as "tone colour", doesn't find "tone-colour".
const Setting* FindSetting(std::string_view name) {
    for (const Setting& setting : SettingTable()) {
        if (setting.name == name) return &setting;
    }
    return nullptr;
}

std::string ParameterName(const Setting& setting) {
    std::string name = setting.name;
    for (char& c : name) c = c == '-' ? ' ' : c;
    return name;
}

// The index is the SetValue number, so it can be used directly on a SetValues array; other names
// give nullopt.
std::optional<int> SetValueIndex(std::string_view name) {
    for (int i = 0; i < kSetValueCount; ++i) {
        if (name == InfoOf(static_cast<SetValue>(i)).name) return i;
    }
    return std::nullopt;
}

}  // namespace nitrate::frontend
