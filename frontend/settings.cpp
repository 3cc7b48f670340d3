#include "frontend/settings.h"

#include "frontend/checks.h"

namespace nitrate::frontend {

EffectSettings Resolve(const Choices& choices) {
    const Look look = FindLook(choices.look.empty() ? kDefaultLook : choices.look).value_or(*FindLook(kDefaultLook));
    const bool lookChosen = !choices.look.empty();
    const bool commandChosen = !choices.setCommand.empty();
    EffectSettings settings;
    // The command's own text, as the user wrote it, unless values override it.
    settings.setCommand = commandChosen ? choices.setCommand : look.setCommand;
    SetValues values = ValuesOf(*ReadSetCommand(settings.setCommand.c_str()));
    bool overridden = false;
    for (int i = 0; i < kSetValueCount; ++i) {
        if (choices.values[i]) {
            values[i] = *choices.values[i];
            overridden = true;
        }
    }
    if (overridden) settings.setCommand = FormatSetCommand(CommandOf(values));

    const bool fromLook = lookChosen || !commandChosen;
    settings.tone = choices.tone ? *choices.tone : fromLook ? ParseTone(look.tone).value_or(Tone{}) : Tone{};
    settings.vignette = choices.vignette ? *choices.vignette : fromLook ? look.vignette : 0.0;
    settings.scale = choices.scale;
    settings.seed = choices.seed;
    settings.everyDraw = choices.everyDraw;
    return settings;
}

EffectSettings SettingsForLook(const Look& look) {
    Choices choices;
    choices.look = look.name;
    return Resolve(choices);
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
    if (name == "look") return Take(ParseLook(text), [&](const Look& look) { choices.look = look.name; });
    if (name == "set") {
        if (auto problem = SetCommandProblem(text)) return problem;
        choices.setCommand = text;
        return std::nullopt;
    }
    for (int i = 0; i < kSetValueCount; ++i) {
        const auto value = static_cast<SetValue>(i);
        if (name == InfoOf(value).name) {
            return Take(ParseSetValue(value, text), [&](int32_t v) { choices.values[i] = v; });
        }
    }
    if (name == "tone") return Take(ParseTone(text), [&](const Tone& tone) { choices.tone = tone; });
    if (name == "vignette") return Take(ParseVignette(text), [&](double v) { choices.vignette = v; });
    if (name == "scale") return Take(ParseScale(text), [&](const Scale& scale) { choices.scale = scale; });
    if (name == "seed") return Take(ParseSeed(text), [&](uint32_t seed) { choices.seed = seed; });
    if (name == "every-draw") {
        if (text != "0" && text != "1") return "\"" + std::string(text) + "\" is not a start-up flag: 0 or 1";
        choices.everyDraw = text == "1";
        return std::nullopt;
    }
    return "no setting named \"" + std::string(name) + "\"";
}

}  // namespace nitrate::frontend
