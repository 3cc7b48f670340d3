#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/checks.h"

namespace nitrate::tool {

// How much memory the tool lets one run take: the least of half the
// machine's memory, half its cgroup's memory limit, and most of the room
// left under the process's address-space and data limits (ulimit -v, -d).
uint64_t MemoryBudget();

// Worker threads that fit in the budget when each needs `bytesEach` besides
// its stack: from 1 to the number of cores.
unsigned ThreadsWithin(uint64_t bytesEach, uint64_t budget = MemoryBudget());

// The one-line message for `what` needing `needed` bytes that the budget
// or the allocator did not give.
std::string NotEnoughMemory(const std::string& what, uint64_t needed);

// Under an address-space or data limit, one malloc arena for all threads:
// each further arena reserves 64 MiB of address space, which would take the
// room the frames need.
void KeepAllocatorWithinLimits();

using frontend::HumanBytes;

// Bytes of a packed RGB picture, in 64 bits whatever the sizes.
inline uint64_t RgbBytes(int32_t width, int32_t height) {
    return 3 * static_cast<uint64_t>(static_cast<uint32_t>(width)) * static_cast<uint32_t>(height);
}

}  // namespace nitrate::tool
