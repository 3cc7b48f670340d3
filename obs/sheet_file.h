#pragma once

#include <cstdint>
#include <string>

#include "frontend/painting/speck_sheet.h"
#include "frontend/settings/checked.h"

namespace nitrate::obs_film {

// A speck sheet from a PNG file of `cells` cells side by side, read as the
// tool reads one (stored values, no colour chunks applied), or why not.
frontend::Checked<frontend::SpeckSheet> ReadSheetFile(const std::string& path, int32_t cells);

}  // namespace nitrate::obs_film
