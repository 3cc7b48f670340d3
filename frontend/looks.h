#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

inline constexpr const char* kDefaultLook = "classic";
inline constexpr const char* kDefaultSetCommand = "s,3,2,1,100,150,5";

// Why `text` is not a set command our hosts accept ("s", a separator, six
// whole numbers within int32 separated by single non-digit characters), or
// nothing. The plug-in itself reads any text; this keeps typing errors from
// passing unnoticed.
std::optional<std::string> SetCommandProblem(std::string_view text);

}  // namespace nitrate::frontend
