#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/settings/checked.h"
#include "frontend/settings/setting_table.h"

namespace nitrate::frontend {

// What each kind of setting does with a text, in one place: a new row of a
// kind that exists needs no code, a new kind its reader and writer here.

// A user's text as the row's typed value, checked against the row's
// limits, or the message every host shows.
Checked<SettingValue> ReadSetting(const Setting& setting, std::string_view text);

// A value of the row's kind as the text that reads back to it exactly.
std::string WriteSetting(const Setting& setting, const SettingValue& value);

// A tick rate or draw rate of the setting `name` ("tick-rate", "draw-rate"),
// in decimal digits within the row's limits.
Checked<uint32_t> ParseRate(std::string_view name, std::string_view text);

// A video host's slider: the fraction 0 to 1 of a number row's useful
// range (of its most, for a film rate) as a value of the row's kind,
// rounded to a whole value where the kind has whole ones, and back.
// Fractions outside 0 to 1 are taken at the nearer end; one that is not a
// number is none.
std::optional<SettingValue> ValueOfFraction(const Setting& setting, double fraction);
double FractionOf(const Setting& setting, const SettingValue& value);

}  // namespace nitrate::frontend
