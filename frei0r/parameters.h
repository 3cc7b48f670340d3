#pragma once

#include <string>
#include <string_view>

#include "frontend/settings/setting_table.h"

namespace nitrate::frei0r {

// The filter's parameters are the rows of the setting table that carry a
// parameter number, in the order of their numbers (ffmpeg's list goes by
// it). The look comes first, the switch for hosts that pass no usable time
// next, so that a short list reaches them; parameters added later go at
// the end, so that earlier lists keep their meaning. Named here are only
// the parameters the filter treats apart from their rows.
enum Parameter : int {
    kLook = 0,
    kEveryUpdate = 1,
    kTone = 10,
    kFilmRate = 12,
    kToneColour = 13,
    kTimeUnit = 14,
};

int ParameterCount();

// What the filter is, as hosts list it.
inline constexpr const char* kFilterExplanation =
    "old, worn motion-picture film: weave, grain, flicker, dust specks and scratches";

enum class Kind { Bool, Double, String, Colour };

struct ParameterInfo {
    const char* name;
    Kind kind;
    const char* explanation;
};

// For a parameter from 0 to ParameterCount() - 1.
const ParameterInfo& InfoOf(int parameter);
// The row of the setting table a parameter presents.
const frontend::Setting& SettingOf(int parameter);

// The number of the parameter that presents the named row.
inline int ParameterNumber(std::string_view name) { return frontend::FindSetting(name)->parameter; }

}  // namespace nitrate::frei0r
