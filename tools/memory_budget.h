#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/settings/checks.h"
#include "frontend/settings/memory_check.h"

namespace nitrate::tool {

using frontend::MemoryBudget;

// How much memory the tool lets one run take, and what sets it: the least
// of half the machine's memory, half its cgroup's memory limit, and most of
// the room left under the process's address-space and data limits
// (ulimit -v, -d).
MemoryBudget BudgetHere();
// A budget a caller sets itself.
MemoryBudget GivenBudget(uint64_t bytes);

// Worker threads that fit in the budget when each needs `bytesEach` besides
// its stack: from 1 to the number of cores.
unsigned ThreadsWithin(uint64_t bytesEach, uint64_t budget = BudgetHere().bytes);

// Under an address-space or data limit, one malloc arena for all threads:
// each further arena reserves 64 MiB of address space, which would take the
// room the frames need.
void KeepAllocatorWithinLimits();

using frontend::HumanBytes;

// Bytes of a packed RGB picture, in 64 bits whatever the sizes.
inline uint64_t RgbBytes(int32_t width, int32_t height) { return frontend::PictureBytes(width, height, 3); }

}  // namespace nitrate::tool
