#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings/effect_settings.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/setting_table.h"

namespace nitrate::frontend {

// What a user or a host has chosen: for each row of the setting table,
// nothing or a value of its kind. Whatever is left unchosen comes from the
// look; see Resolve.
class Choices {
public:
    Choices();
    Choices(const Choices&) = default;
    Choices(Choices&&) = default;
    // A copy made whole, then swapped in: no value is assigned over one of
    // another kind, which keeps the engines small.
    Choices& operator=(const Choices& other);
    Choices& operator=(Choices&&) = default;

    // The value chosen for a row, or null.
    const SettingValue* Chosen(const Setting& setting) const;
    // The value chosen for the named row if it is one of type T, or null:
    // Chosen<uint32_t>("seed").
    template <typename T>
    const T* Chosen(std::string_view name) const {
        const Setting* setting = FindSetting(name);
        const SettingValue* value = setting == nullptr ? nullptr : Chosen(*setting);
        return value == nullptr ? nullptr : std::get_if<T>(value);
    }
    // Takes a value of the row's kind, as ReadSetting gives it.
    void Take(const Setting& setting, SettingValue value);
    void Forget(const Setting& setting);

private:
    std::vector<std::optional<SettingValue>> chosen_;  // by row
};

// The look chosen, or an empty text.
std::string ChosenLook(const Choices& choices);

// The settings the choices stand for. Each of the six values comes from,
// in the order in which they win: the value chosen on its own, the set
// command, the look, the default look. Tone and vignette come from their
// own choice, then the look; a set command without a look is the plug-in's
// own picture, without toning or vignette.
EffectSettings Resolve(const Choices& choices);

// The settings of a named look, with the default seed and scale.
EffectSettings SettingsForLook(const Look& look);

// A word for a shell: as it is where that is safe, else in single quotes.
std::string ShellWord(std::string_view word);

// The "nitrate preview" command line that makes the frames of these choices
// (each spelled as the option of its name, "--weave 3", in table order), on
// `picture` (the built-in one when empty) and with a speck sheet when
// `sheet` is named.
std::string PreviewCommand(const Choices& choices, std::string_view picture, std::string_view sheet = {},
                           int32_t cells = 0);

// What settings hold beyond the values of their set command, for a host's
// report of what it used: each of the effect's choices that a host of
// `hosts` takes (see kToolHost), in table order, as "name value" joined by
// ", " ("tone sepia, vignette 0.35, scale 1, seed 1"); a flag by its name
// alone, where it is set.
std::string SettingsInWords(const EffectSettings& settings, unsigned hosts);

// Makes one choice from a user's text, by the name of its row in the
// setting table: one of the effect's choices (IsEffectChoice), read by its
// kind. A choice made stays made until it is forgotten. Returns why the
// text was refused, leaving the choices as they were.
std::optional<std::string> Choose(Choices& choices, std::string_view name, std::string_view text);

// Whether going from the settings `now` to `next` starts the film afresh,
// as the game's start-up does rather than a set command: a change of a
// setting whose row is given at start-up only (the seed, the start-up flag).
bool StartsAfresh(const EffectSettings& now, const EffectSettings& next);

// Leaves the named choice unmade again: the picked look gives its value
// (the default seed, scale and flag where a look gives none).
void Forget(Choices& choices, std::string_view name);

}  // namespace nitrate::frontend
