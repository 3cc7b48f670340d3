#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings/checked.h"
#include "frontend/settings/set_values.h"
#include "frontend/settings/tone.h"

namespace nitrate::frontend {

// A named look: the six values of a set command for the plug-in, and the
// toning and vignette of our own hosts that go with it.
struct Look {
    const char* name;
    SetValues values;
    Tone tone;
    double vignette;
    const char* description;
};

const std::vector<Look>& Looks();
std::optional<Look> FindLook(std::string_view name);
// A look by name, or a message that lists the looks.
Checked<Look> ParseLook(std::string_view name);
std::string LookNames();  // "fresh, worn, ..."

inline constexpr const char* kDefaultLook = "classic";
inline constexpr SetValues kDefaultValues = {3, 2, 1, 100, 150, 5};

}  // namespace nitrate::frontend
