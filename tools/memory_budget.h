#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// What a run takes: memory it uses, and address space it only reserves
// (threads' stacks, most of which is never touched), which counts against
// the address-space and data limits alone.
struct MemoryNeed {
    uint64_t used = 0;
    uint64_t reserved = 0;
};

// Each limit on a run, as BudgetHere takes them into account, with whether
// reserved address space counts against it.
struct MemoryLimit {
    MemoryBudget budget;
    bool countsReserved = false;
};
std::vector<MemoryLimit> LimitsHere();

// How a need fits the limits: the limit it fits least in (the first one it
// does not fit in, if any), and what of it counts there.
struct MemoryFit {
    bool fits = true;
    uint64_t counted = 0;
    MemoryBudget budget;
};
MemoryFit FitWithin(const MemoryNeed& need, const std::vector<MemoryLimit>& limits);

// Bytes of address space each thread reserves for its stack (and its guard
// page), as the threads this process and its libraries start get them.
uint64_t ThreadStackBytes();

// The cores this process may run on: those of its CPU affinity (taskset,
// a container's cpuset), which may be fewer than the machine's.
unsigned CoresHere();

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
