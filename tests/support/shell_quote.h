#pragma once
// A word for sh -c, whatever it holds: build folders may have spaces,
// quotes or dollars in their names.
#include <string>
#include <string_view>

namespace nitrate::testing {

inline std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace nitrate::testing
