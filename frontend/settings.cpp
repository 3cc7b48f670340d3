/*
 * Keeps a user's choices as a sparse record and turns them into the full settings a host runs.
 * Choose finds a name's row in the setting table, has the parser for its kind read the text, and
 * stores the value only if it was taken; Forget puts one choice back. Resolve lays the choices
 * over a look. PreviewCommand writes them as a command line without resolving them, so an unchosen
 * look, tone or value is left out there too.
 */
#include "frontend/settings.h"

#include "frontend/checks.h"
#include "frontend/setting_table.h"

#include <algorithm>

namespace nitrate::frontend {

EffectSettings Resolve(const Choices& choices) {
    // An empty or unknown look name falls back to the default look. value_or evaluates its
    // argument even when the look is found, so the looks must hold one named kDefaultLook.
    const Look look = FindLook(choices.look.empty() ? kDefaultLook : choices.look).value_or(*FindLook(kDefaultLook));
    const bool lookChosen = !choices.look.empty();
    const bool commandChosen = choices.setCommand.has_value();
    EffectSettings settings;
    settings.values = commandChosen ? *choices.setCommand : look.values;
    // Single values go on last and so win: a 3 at index 0 turns 4,5,2,250,300,0 into
    // 3,5,2,250,300,0.
    for (int i = 0; i < kSetValueCount; ++i) {
        if (choices.values[i]) settings.values[i] = *choices.values[i];
    }

    // False only for a set command without a look; tone and vignette then fall to Tone{} and 0.
    // With both chosen, the values are the command's and the toning is the look's.
    const bool fromLook = lookChosen || !commandChosen;
    settings.tone = choices.tone ? *choices.tone : fromLook ? look.tone : Tone{};
    settings.vignette = choices.vignette ? *choices.vignette : fromLook ? look.vignette : 0.0;
    settings.scale = choices.scale;
    settings.seed = choices.seed;
    settings.everyDraw = choices.everyDraw;
    return settings;
}

// Only the name is passed on: Resolve looks it up again, so a Look whose name is not among the
// looks gets the default look's values.
EffectSettings SettingsForLook(const Look& look) {
    Choices choices;
    choices.look = look.name;
    return Resolve(choices);
}

namespace {

// A word for a shell: as it is where that is safe, else in single quotes.
std::string ShellWord(std::string_view word) {
    // An empty word is not plain: it has to become '' or the shell would drop it from the line.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view(",._/-+").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(word);
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A file name as a word of its own: one that starts with "-" would be read
// as an option, so it is written as the same file in the current folder.
std::string PathWord(std::string_view path) {
    return ShellWord(path.starts_with('-') ? "./" + std::string(path) : std::string(path));
}

}  // namespace

std::string PreviewCommand(const Choices& choices, std::string_view picture, std::string_view sheet, int32_t cells) {
    std::string line = "nitrate preview";
    const auto option = [&line](std::string_view name, std::string_view value) {
        line += " --" + std::string(name) + " " + ShellWord(value);
    };
    if (!picture.empty()) line += " " + PathWord(picture);
    if (!choices.look.empty()) option("look", choices.look);
    if (choices.setCommand) option("set", FormatSetCommand(*choices.setCommand));
    for (int i = 0; i < kSetValueCount; ++i) {
        if (choices.values[i]) option(InfoOf(static_cast<SetValue>(i)).name, std::to_string(*choices.values[i]));
    }
    if (choices.tone) option("tone", choices.tone->name);
    if (choices.vignette) option("vignette", PlainDecimal(*choices.vignette));
    // Scale and seed hold a value even when nobody chose them, so they are written every time.
    option("scale", ScaleName(choices.scale));
    option("seed", std::to_string(choices.seed));
    if (choices.everyDraw) line += std::string(" --") + kEveryDrawChoice;
    if (!sheet.empty()) {
        // The path does not go through the option helper, because PathWord already quotes it and
        // quoting twice would spoil the name.
        line += std::string(" --") + kSpeckSheetOption + " " + PathWord(sheet);
        option(kCellsOption, std::to_string(cells));
    }
    return line;
}

namespace {

template <typename T, typename Assign>
std::optional<std::string> Take(const Checked<T>& checked, Assign assign) {
    if (!checked) return checked.problem();
    assign(*checked);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Choose(Choices& choices, std::string_view name, std::string_view text) {
    const Setting* setting = FindSetting(name);
    // Host settings must stop here: past this test their kinds would land in the default case
    // below and be read as the start-up flag.
    if (setting == nullptr || !IsEffectChoice(setting->kind)) {
        return "no setting named \"" + std::string(name) + "\"";
    }
    switch (setting->kind) {
        case SettingKind::Look:
            return Take(ParseLook(text), [&](const Look& look) { choices.look = look.name; });
        case SettingKind::SetCommand:
            // Values chosen singly are kept when a set command comes later, and still win over it
            // in Resolve.
            return Take(ParseSetCommand(text), [&](const SetValues& values) { choices.setCommand = values; });
        case SettingKind::SetValue: {
            const int i = *SetValueIndex(name);
            return Take(ParseSetValue(static_cast<SetValue>(i), text), [&](int32_t v) { choices.values[i] = v; });
        }
        case SettingKind::Tone:
            return Take(ParseTone(text), [&](const Tone& tone) { choices.tone = tone; });
        case SettingKind::Vignette:
            return Take(ParseVignette(text), [&](double v) { choices.vignette = v; });
        case SettingKind::Scale:
            return Take(ParseScale(text), [&](const Scale& scale) { choices.scale = scale; });
        case SettingKind::Seed:
            return Take(ParseSeed(text), [&](uint32_t seed) { choices.seed = seed; });
        default:  // the start-up flag
            if (text != "0" && text != "1") return "\"" + std::string(text) + "\" is not a start-up flag: 0 or 1";
            choices.everyDraw = text == "1";
            return std::nullopt;
    }
}

void Forget(Choices& choices, std::string_view name) {
    const Setting* setting = FindSetting(name);
    if (setting == nullptr) return;
    switch (setting->kind) {
        case SettingKind::Look:
            choices.look.clear();
            break;
        case SettingKind::SetCommand:
            choices.setCommand.reset();
            break;
        case SettingKind::SetValue:
            choices.values[*SetValueIndex(name)].reset();
            break;
        case SettingKind::Tone:
            choices.tone.reset();
            break;
        case SettingKind::Vignette:
            choices.vignette.reset();
            break;
        case SettingKind::Scale:
            choices.scale = Scale{};
            break;
        case SettingKind::Seed:
            // Read from a fresh Choices so that it follows the default declared there.
            choices.seed = Choices{}.seed;
            break;
        case SettingKind::Flag:
            choices.everyDraw = false;
            break;
        default:
            break;  // a host's own setting, not a choice
    }
}

}  // namespace nitrate::frontend
