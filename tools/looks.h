#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nitrate::tool {

struct Look {
    const char* name;
    const char* setCommand;
    const char* description;
};

const std::vector<Look>& Looks();
std::optional<Look> FindLook(const std::string& name);

inline constexpr const char* kDefaultSetCommand = "s,3,2,1,100,150,5";

// Why `text` is not a set command the tool accepts ("s", a separator, six
// whole numbers separated by single non-digit characters), or nothing.
std::optional<std::string> SetCommandProblem(const std::string& text);

}  // namespace nitrate::tool
