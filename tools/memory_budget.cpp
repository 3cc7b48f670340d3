#include "tools/memory_budget.h"

#include <unistd.h>


namespace nitrate::tool {

uint64_t MemoryBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return uint64_t{4} << 30;  // unknown: assume a small machine
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

}  // namespace nitrate::tool
