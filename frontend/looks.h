#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/checked.h"

namespace nitrate::frontend {

// A named look: a set command for the plug-in, and the toning and vignette
// of our own hosts that go with it.
struct Look {
    const char* name;
    const char* setCommand;
    const char* tone;  // as ParseTone reads it
    double vignette;
    const char* description;
};

const std::vector<Look>& Looks();
std::optional<Look> FindLook(std::string_view name);
// A look by name, or a message that lists the looks.
Checked<Look> ParseLook(std::string_view name);
std::string LookNames();  // "fresh, worn, ..."

inline constexpr const char* kDefaultLook = "classic";
inline constexpr const char* kDefaultSetCommand = "s,3,2,1,100,150,5";

}  // namespace nitrate::frontend
