/*
 * Turns texts into typed setting values and back, choosing by the row's kind, and maps sliders'
 * fractions onto the rows' ranges. ReadSetting has ReadInto fill a variant and treats an empty
 * message as success. The alternative ReadInto stores for a kind is the one WriteSetting takes
 * out, so the two switches must change together. ParseRate is both a public reader by name and the
 * reader ReadInto uses for rates.
 */
#include "frontend/settings/setting_kinds.h"

#include "frontend/settings/checks.h"
#include "frontend/settings/film_time.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/scale.h"
#include "frontend/settings/tone.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace nitrate::frontend {

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Keeps a checked value as the setting's, or says why there is none.
template <typename T>
std::string Keep(const Checked<T>& checked, SettingValue& value) {
    // The alternative is named outright, so the variant holds exactly the type WriteSetting and
    // PutSetting ask for, with no conversion choosing another.
    if (checked) value.emplace<T>(*checked);
    return checked.problem();
}

std::string ReadInto(const Setting& setting, std::string_view text, SettingValue& value) {
    switch (setting.kind) {
        case SettingKind::Look: {
            const Checked<Look> look = ParseLook(text);
            // Only the look's name is kept, not its contents; whoever applies the setting has to
            // look it up again.
            if (look) value.emplace<std::string>(look->name);
            return look.problem();
        }
        case SettingKind::SetCommand:
            return Keep(ParseSetCommand(text), value);
        // The row holds its limits as doubles, which represent every 32-bit whole number exactly,
        // so the casts lose nothing of a 32-bit range.
        case SettingKind::SetValue:
            return Keep(ParseWholeValue(setting.name, text, static_cast<int64_t>(setting.least),
                                        static_cast<int64_t>(setting.most)),
                        value);
        case SettingKind::Tone:
            return Keep(ParseTone(text), value);
        case SettingKind::Decimal:
        case SettingKind::FilmRate:
            return Keep(ParseDecimal(ParameterName(setting), text, setting.least, setting.most), value);
        case SettingKind::Scale:
            return Keep(ParseScale(text), value);
        case SettingKind::Seed:
            return Keep(ParseSeed(text), value);
        case SettingKind::Flag:
        case SettingKind::Advance:
            // Only the exact texts "0" and "1" pass; "true" or "01" is refused. Both kinds store a
            // bool and differ only in the message.
            if (text != "0" && text != "1") {
                const char* what = setting.kind == SettingKind::Flag ? " is not a start-up flag" : " is not a switch";
                return Quoted(text) + what + ": 0 or 1";
            }
            value.emplace<bool>(text == "1");
            return "";
        case SettingKind::SpeckSheet:
            if (text.empty()) return "a speck sheet must be named";
            value.emplace<std::string>(text);
            return "";
        case SettingKind::Cells:
            return Keep(ParseCells(text), value);
        case SettingKind::Rate:
            return Keep(ParseRate(setting.name, text), value);
        // ParseTone also reads tone names, so those in kNamedTones are turned away first: this
        // kind takes a colour only. What is left is stored as a Tone, as for the Tone kind.
        case SettingKind::ToneColour: {
            const bool named = std::find(std::begin(kNamedTones), std::end(kNamedTones), text) != std::end(kNamedTones);
            if (named) return Quoted(text) + " is not a colour: RRGGBB";
            return Keep(ParseTone(text), value);
        }
        case SettingKind::TimeUnit:
            if (text != kSeconds && text != kMilliseconds) {
                return Quoted(text) + " is not a time unit: " + kSeconds + " or " + kMilliseconds;
            }
            value.emplace<std::string>(text);
            return "";
    }
    // Each case above returns, so only a kind outside the enum gets here. A new kind without a
    // case would be refused with this message.
    return "no setting named " + Quoted(setting.name);
}

}  // namespace

Checked<SettingValue> ReadSetting(const Setting& setting, std::string_view text) {
    SettingValue value;
    std::string problem = ReadInto(setting, text, value);
    // On a refusal the half-made value, still the variant's default of false, is dropped and only
    // the message goes out.
    if (!problem.empty()) return Checked<SettingValue>::Refused(std::move(problem));
    return value;
}

// The value must hold the alternative ReadInto stores for this kind; std::get throws
// std::bad_variant_access on another one.
std::string WriteSetting(const Setting& setting, const SettingValue& value) {
    switch (setting.kind) {
        case SettingKind::Look:
        case SettingKind::SpeckSheet:
        case SettingKind::TimeUnit:
            return std::get<std::string>(value);
        case SettingKind::SetCommand:
            return FormatSetCommand(std::get<SetValues>(value));
        case SettingKind::SetValue:
        case SettingKind::Cells:
            return std::to_string(std::get<int32_t>(value));
        case SettingKind::Tone:
        case SettingKind::ToneColour:
            return std::get<Tone>(value).name;
        case SettingKind::Decimal:
        case SettingKind::FilmRate:
            return PlainDecimal(std::get<double>(value));
        case SettingKind::Scale:
            return ScaleName(std::get<Scale>(value));
        case SettingKind::Seed:
        case SettingKind::Rate:
            return std::to_string(std::get<uint32_t>(value));
        case SettingKind::Flag:
        case SettingKind::Advance:
            return std::get<bool>(value) ? "1" : "0";
    }
    return "";
}

std::optional<SettingValue> ValueOfFraction(const Setting& setting, double fraction) {
    // Tested before the clamp, which would let a NaN through, and rounding a NaN to a whole number
    // has no defined result.
    if (std::isnan(fraction)) return std::nullopt;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double value = fraction * (setting.usefulMost - setting.usefulLeast) + setting.usefulLeast;
    switch (setting.kind) {
        case SettingKind::FilmRate:
            // A film rate is a share of the most, not of the span from least to most, so small
            // fractions would fall below the least and are raised to it. Fraction 0 gives the
            // least.
            return std::clamp(fraction * setting.most, setting.least, setting.most);
        case SettingKind::SetValue:
            // Halves round away from zero: for the weave, useful from 0 to 10, a fraction of 0.25
            // is 2.5 and becomes 3, which FractionOf gives back as 0.3.
            return static_cast<int32_t>(std::lround(value));
        default:
            return value;
    }
}

// Takes values held as int32_t or double only; a seed's or a rate's uint32_t makes std::get throw.
// Outside the film rate the useful range must not be empty, as its width is the divisor. A weave
// of 25, past its useful 10, shows as 1.
double FractionOf(const Setting& setting, const SettingValue& value) {
    const double number = std::holds_alternative<int32_t>(value) ? std::get<int32_t>(value) : std::get<double>(value);
    if (setting.kind == SettingKind::FilmRate) return number / setting.most;
    return std::clamp((number - setting.usefulLeast) / (setting.usefulMost - setting.usefulLeast), 0.0, 1.0);
}

Checked<uint32_t> ParseRate(std::string_view name, std::string_view text) {
    // The name must be a row of the table: the result of FindSetting is used without a test for
    // null.
    const Setting& setting = *FindSetting(name);
    uint32_t rate = 0;
    // Four characters at most keep the sum at 9999 or less, far from overflow. Leading zeros
    // count: "0240" reads as 240, while "00240" is refused.
    bool digits = !text.empty() && text.size() <= 4;
    for (char c : text) {
        digits = digits && c >= '0' && c <= '9';
        // Runs on after a bad character too; the unsigned sum may then wrap, which is defined, and
        // is ignored because digits stays false.
        rate = rate * 10 + static_cast<uint32_t>(c - '0');
    }
    // The limits come from the row, so "0" is a tick rate but not a draw rate.
    if (!digits || rate < setting.least || rate > setting.most) {
        return Checked<uint32_t>::Refused("\"" + std::string(text) + "\" is not a " + ParameterName(setting) +
                                          ": a whole number from " + std::to_string(static_cast<int>(setting.least)) +
                                          " to " + std::to_string(static_cast<int>(setting.most)));
    }
    return rate;
}

}  // namespace nitrate::frontend
