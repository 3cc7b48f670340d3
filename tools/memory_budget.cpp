#include "tools/memory_budget.h"

#include <unistd.h>

#include <cstdio>

namespace nitrate::tool {

uint64_t MemoryBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return uint64_t{4} << 30;  // unknown: assume a small machine
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

std::string HumanBytes(uint64_t bytes) {
    char text[32];
    if (bytes >= (uint64_t{1} << 30)) {
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1u << 30));
    } else {
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / (1u << 20) + 0.5);
    }
    return text;
}

}  // namespace nitrate::tool
