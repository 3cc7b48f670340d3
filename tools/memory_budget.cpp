#include "tools/memory_budget.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace nitrate::tool {

namespace {

constexpr uint64_t kUnknownMachine = uint64_t{8} << 30;  // assume a small machine
// A thread's stack and what the libraries keep for it.
constexpr uint64_t kBytesPerThread = uint64_t{16} << 20;

uint64_t MachineMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kUnknownMachine;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// Field `index` of /proc/self/statm (0: address space, 5: data), in bytes.
uint64_t InUse(int index) {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    for (int i = 0; i <= index && statm >> pages; ++i) {
    }
    return statm ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// What is left under a resource limit, if it is set.
std::optional<uint64_t> RoomUnder(int resource, int statmField) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const uint64_t used = InUse(statmField);
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

std::optional<uint64_t> NumberIn(const std::string& path) {
    std::ifstream file(path);
    uint64_t value = 0;
    if (file >> value) return value;
    return std::nullopt;  // absent, or "max"
}

// The memory limit of the process's cgroup (v2 or v1), where one is set:
// at the path /proc/self/cgroup names, or at the mount's root, where a
// container sees its own cgroup.
std::optional<uint64_t> CgroupLimit() {
    std::vector<std::string> candidates = {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"};
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) candidates.push_back("/sys/fs/cgroup" + path + "/memory.max");
        if (controllers.find("memory") != std::string::npos) {
            candidates.push_back("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes");
        }
    }
    std::optional<uint64_t> least;
    for (const std::string& path : candidates) {
        const auto limit = NumberIn(path);
        if (limit && (!least || *limit < *least)) least = limit;
    }
    return least;
}

}  // namespace

MemoryBudget BudgetHere() {
    // Half of what is shared with other processes; of a limit on this one
    // alone, three quarters of the room left, the rest for the libraries.
    struct {
        uint64_t bytes;
        const char* holder;
    } least{MachineMemory() / 2, "half of this machine's memory"};
    const struct {
        std::optional<uint64_t> bytes;
        uint64_t part, of;
        const char* holder;
    } limits[] = {{RoomUnder(RLIMIT_AS, 0), 3, 4, "most of what is left under the address-space limit, ulimit -v"},
                  {RoomUnder(RLIMIT_DATA, 5), 3, 4, "most of what is left under the data limit, ulimit -d"},
                  {CgroupLimit(), 1, 2, "half of the cgroup's memory limit"}};
    for (const auto& limit : limits) {
        if (limit.bytes && *limit.bytes / limit.of * limit.part < least.bytes) {
            least = {*limit.bytes / limit.of * limit.part, limit.holder};
        }
    }
    return {least.bytes, "this run may take (" + std::string(least.holder) + ")"};
}

MemoryBudget GivenBudget(uint64_t bytes) { return {bytes, "this run is given"}; }

unsigned ThreadsWithin(uint64_t bytesEach, uint64_t budget) {
    const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t fit = budget / (bytesEach + kBytesPerThread);
    return static_cast<unsigned>(std::clamp<uint64_t>(fit, 1, cores));
}

void KeepAllocatorWithinLimits() {
    if (RoomUnder(RLIMIT_AS, 0) || RoomUnder(RLIMIT_DATA, 5)) mallopt(M_ARENA_MAX, 1);
}

}  // namespace nitrate::tool
