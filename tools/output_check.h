#pragma once

#include <string>

namespace nitrate::tool {

// Throws a ToolError when writing `output` (through its temporary,
// `output` + ".part") would overwrite `input`, whatever path or link names
// either, or would replace a file its owner made read-only.
void CheckOutputSpares(const std::string& input, const std::string& output);

}  // namespace nitrate::tool
