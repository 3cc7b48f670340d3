/*
 * Keeps a sparse record of what was chosen per table row and turns it into finished effect
 * settings, a command line or a short report. Choose finds a row by name, reads the text and calls
 * Take; Resolve then lays the look down and writes the chosen rows over it. Row order in the
 * setting table decides both which chosen value wins and the order of the output.
 */
#include "frontend/settings/settings.h"

#include "frontend/settings/checks.h"
#include "frontend/settings/setting_kinds.h"
#include "frontend/settings/setting_table.h"

#include <algorithm>

namespace nitrate::frontend {

// One slot for each table row, sized once here: the other members index with RowIndex and never
// grow the vector.
Choices::Choices() : chosen_(SettingTable().size()) {}

// The pointer aims into this object's own storage, so it goes stale once the row is taken again or
// forgotten, or the object is assigned to.
const SettingValue* Choices::Chosen(const Setting& setting) const {
    const std::optional<SettingValue>& value = chosen_[RowIndex(setting)];
    return value ? &*value : nullptr;
}

Choices& Choices::operator=(const Choices& other) {
    Choices copy(other);
    chosen_.swap(copy.chosen_);
    return *this;
}

void Choices::Take(const Setting& setting, SettingValue value) { chosen_[RowIndex(setting)].emplace(std::move(value)); }

void Choices::Forget(const Setting& setting) { chosen_[RowIndex(setting)].reset(); }

std::string ChosenLook(const Choices& choices) {
    const std::string* look = choices.Chosen<std::string>(kLookChoice);
    return look == nullptr ? std::string() : *look;
}

EffectSettings Resolve(const Choices& choices) {
    const std::string lookName = ChosenLook(choices);
    // An unknown look name falls back to the default look too. The inner dereference runs even
    // when the name is found, so FindLook must know the default look.
    const Look look = FindLook(lookName.empty() ? kDefaultLook : lookName).value_or(*FindLook(kDefaultLook));
    EffectSettings settings;
    // A set command alone is the plug-in's own picture: no tone, no vignette.
    if (!lookName.empty() || choices.Chosen<SetValues>(kSetChoice) == nullptr) {
        settings.values = look.values;
        settings.tone = look.tone;
        settings.vignette = look.vignette;
    }
    // In table order: the set command before the values chosen on their own.
    for (const Setting& setting : SettingTable()) {
        // Rows without a choice are passed over, which keeps what the look or the defaults gave.
        if (const SettingValue* value = choices.Chosen(setting); value != nullptr) {
            PutSetting(setting.field, settings, *value);
        }
    }
    return settings;
}

EffectSettings SettingsForLook(const Look& look) {
    Choices choices;
    // Stored as a std::string because ChosenLook asks for that type. Resolve looks the name up
    // again, so a look that FindLook does not know would yield the default look's values.
    choices.Take(*FindSetting(kLookChoice), std::string(look.name));
    return Resolve(choices);
}

std::string ShellWord(std::string_view word) {
    // An empty word is not plain: it becomes '' so that it still counts as an argument.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view(",._/-+").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(word);
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so each quote mark closes them, adds \' and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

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
    for (const Setting& setting : SettingTable()) {
        if (!IsEffectChoice(setting) || (setting.hosts & kToolHost) == 0) continue;
        const SettingValue* value = choices.Chosen(setting);
        if (setting.kind == SettingKind::Flag) {
            // A flag chosen as false writes nothing, the same as an unchosen one.
            if (value != nullptr && std::get<bool>(*value)) line += " --" + setting.name;
        } else if (value != nullptr) {
            option(setting.name, WriteSetting(setting, *value));
        } else if (setting.writtenAlways) {
            option(setting.name, setting.defaultText);
        }
    }
    if (!sheet.empty()) {
        // PathWord has already quoted the path; passing it through option would quote it a second
        // time.
        line += std::string(" --") + kSpeckSheetOption + " " + PathWord(sheet);
        option(kCellsOption, std::to_string(cells));
    }
    return line;
}

std::string SettingsInWords(const EffectSettings& settings, unsigned hosts) {
    std::string words;
    for (const Setting& setting : SettingTable()) {
        const bool ofTheCommand = std::holds_alternative<SetValue>(setting.field) ||
                                  setting.kind == SettingKind::SetCommand;
        // A row whose field is monostate names no place in the settings, so it is skipped before
        // GetSetting is called.
        const bool held = !std::holds_alternative<std::monostate>(setting.field);
        if (ofTheCommand || !held || (setting.hosts & hosts) == 0) continue;
        const SettingValue value = GetSetting(setting.field, settings);
        std::string word = setting.name;
        if (setting.kind == SettingKind::Flag) {
            if (!std::get<bool>(value)) continue;
        } else {
            word += " " + WriteSetting(setting, value);
        }
        words += (words.empty() ? "" : ", ") + word;
    }
    return words;
}

std::optional<std::string> Choose(Choices& choices, std::string_view name, std::string_view text) {
    const Setting* setting = FindSetting(name);
    if (setting == nullptr || !IsEffectChoice(*setting)) {
        return "no setting named \"" + std::string(name) + "\"";
    }
    const Checked<SettingValue> value = ReadSetting(*setting, text);
    // A refusal returns before Take, which is how a bad text leaves an earlier choice standing.
    if (!value) return value.problem();
    choices.Take(*setting, *value);
    return std::nullopt;
}

bool StartsAfresh(const EffectSettings& now, const EffectSettings& next) {
    // Compares written forms, so two values that WriteSetting spells alike count as no change.
    return std::any_of(SettingTable().begin(), SettingTable().end(), [&](const Setting& setting) {
        return setting.atStartUp &&
               WriteSetting(setting, GetSetting(setting.field, now)) != WriteSetting(setting, GetSetting(setting.field, next));
    });
}

void Forget(Choices& choices, std::string_view name) {
    if (const Setting* setting = FindSetting(name); setting != nullptr) choices.Forget(*setting);
}

}  // namespace nitrate::frontend
