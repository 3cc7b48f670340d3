#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/checks.h"

namespace nitrate::tool {

// How much memory the tool lets one run take: half of the machine's.
uint64_t MemoryBudget();

using frontend::HumanBytes;

// Bytes of a packed RGB picture, in 64 bits whatever the sizes.
inline uint64_t RgbBytes(int32_t width, int32_t height) {
    return 3 * static_cast<uint64_t>(static_cast<uint32_t>(width)) * static_cast<uint32_t>(height);
}

}  // namespace nitrate::tool
