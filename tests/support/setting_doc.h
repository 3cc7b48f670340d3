#pragma once

#include <string>

namespace nitrate::testing {

// The setting table as a Markdown table, as the documentation shows it, one row a
// setting: name, value, default, limits, useful range, hosts and help.
std::string SettingTableMarkdown();

// The named looks as a Markdown table: name, set command, tone, vignette
// and description.
std::string LookTableMarkdown();

}  // namespace nitrate::testing
