#pragma once

#include <stdexcept>

namespace nitrate::tool {

// A failure the user can act on; its text is the whole one-line message.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace nitrate::tool
