#pragma once

#include <string>

namespace nitrate::frontend {

// The setting table as a Markdown table for the documentation, one row a
// setting: name, value, default, limits, useful range, hosts and help.
std::string SettingTableMarkdown();

// The named looks as a Markdown table: name, set command, tone, vignette
// and description.
std::string LookTableMarkdown();

}  // namespace nitrate::frontend
