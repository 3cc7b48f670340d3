/*
 * Works out how much memory and how many threads a run may use on this machine. LimitsHere gathers
 * the machine's memory, the process's resource limits and the cgroup's limit, each cut to a share;
 * BudgetHere takes the smallest, and FitWithin finds the one a given need comes closest to or
 * exceeds most. The limits are read afresh at each call, so the room left shrinks as the process
 * grows.
 */
#include "tools/memory_budget.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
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
// glibc's, where the defaults cannot be read.
constexpr uint64_t kDefaultStack = uint64_t{8} << 20;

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
    // The condition does the reading: index 5 takes six numbers and keeps the last. If the file
    // cannot be read the result is 0, and RoomUnder then counts the whole limit as free.
    for (int i = 0; i <= index && statm >> pages; ++i) {
    }
    return statm ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// What is left under a resource limit, if it is set.
std::optional<uint64_t> RoomUnder(int resource, int statmField) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const uint64_t used = InUse(statmField);
    // Compared first, since the unsigned subtraction would wrap to a huge room when more is in use
    // than the limit allows.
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
        // A v2 line such as "0::/user" has an empty controller list; a v1 line such as
        // "4:memory:/job" names its controllers. Without a first colon the second search starts
        // again at 0 and also finds nothing.
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) candidates.push_back("/sys/fs/cgroup" + path + "/memory.max");
        if (controllers.find("memory") != std::string::npos) {
            candidates.push_back("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes");
        }
    }
    // The smallest limit found counts, as a process is held to each one above it.
    std::optional<uint64_t> least;
    for (const std::string& path : candidates) {
        const auto limit = NumberIn(path);
        if (limit && (!least || *limit < *least)) least = limit;
    }
    return least;
}

}  // namespace

std::vector<MemoryLimit> LimitsHere() {
    // Half of what is shared with other processes; of a limit on this one
    // alone, three quarters of the room left, the rest for the libraries.
    const struct {
        std::optional<uint64_t> bytes;
        uint64_t part, of;
        const char* holder;
        bool countsReserved;
    } limits[] = {{MachineMemory(), 1, 2, "half of this machine's memory", false},
                  {RoomUnder(RLIMIT_AS, 0), 3, 4, "most of what is left under the address-space limit, ulimit -v", true},
                  {RoomUnder(RLIMIT_DATA, 5), 3, 4, "most of what is left under the data limit, ulimit -d", true},
                  {CgroupLimit(), 1, 2, "half of the cgroup's memory limit", false}};
    std::vector<MemoryLimit> found;
    for (const auto& limit : limits) {
        // The machine's entry always has a value, so the list is never empty; BudgetHere
        // dereferences its minimum on the strength of that.
        if (!limit.bytes) continue;
        // Divided before multiplying, so a limit near the top of 64 bits cannot overflow: 1003
        // bytes at three quarters give 250 * 3 = 750.
        found.push_back({{*limit.bytes / limit.of * limit.part, "this run may take (" + std::string(limit.holder) + ")"},
                         limit.countsReserved});
    }
    return found;
}

MemoryBudget BudgetHere() {
    const std::vector<MemoryLimit> limits = LimitsHere();
    const auto least = std::min_element(limits.begin(), limits.end(), [](const MemoryLimit& a, const MemoryLimit& b) {
        return a.budget.bytes < b.budget.bytes;
    });
    return least->budget;
}

MemoryFit FitWithin(const MemoryNeed& need, const std::vector<MemoryLimit>& limits) {
    std::optional<MemoryFit> tightest;
    for (const MemoryLimit& limit : limits) {
        // Memory reserved but not used counts only against the address-space and data limits. With
        // 100 used and 50 reserved, a machine budget of 120 leaves 20, but an address-space budget
        // of 130 is 20 short, so the latter is returned as not fitting.
        const uint64_t counted = need.used + (limit.countsReserved ? need.reserved : 0);
        const MemoryFit fit{counted <= limit.budget.bytes, counted, limit.budget};
        const auto room = [](const MemoryFit& f) {
            // Signed, so that a shortfall is negative and sorts below any room left.
            return static_cast<int64_t>(f.budget.bytes) - static_cast<int64_t>(f.counted);
        };
        if (!tightest || room(fit) < room(*tightest)) tightest = fit;
    }
    return tightest ? *tightest : MemoryFit{true, need.used, GivenBudget(UINT64_MAX)};
}

uint64_t ThreadStackBytes() {
    pthread_attr_t defaults;
    size_t stack = 0, guard = 0;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &stack);
        pthread_attr_getguardsize(&defaults, &guard);
        pthread_attr_destroy(&defaults);
    }
    // The guard area is added because it takes address space along with the stack.
    return stack > 0 ? stack + guard : kDefaultStack;
}

MemoryBudget GivenBudget(uint64_t bytes) { return {bytes, "this run is given"}; }

unsigned CoresHere() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // The affinity mask comes first: a process held to 4 of 16 cores gets 4. The fallback may
    // report 0 when it does not know, hence the max.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) return static_cast<unsigned>(CPU_COUNT(&cores));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned ThreadsWithin(uint64_t bytesEach, uint64_t budget) {
    const uint64_t cores = CoresHere();
    const uint64_t fit = budget / (bytesEach + kBytesPerThread);
    // Never 0, even when the budget is too small for one thread. With 48 MiB each, plus 16 MiB of
    // overhead, a 1 GiB budget fits 16 threads, cut to 8 on 8 cores.
    return static_cast<unsigned>(std::clamp<uint64_t>(fit, 1, cores));
}

void KeepAllocatorWithinLimits() {
    // glibc otherwise gives threads arenas of their own, each reserving address space far beyond
    // what it uses, which would eat up such a limit. Without a limit the arenas stay, as sharing
    // one makes threads wait for each other.
    if (RoomUnder(RLIMIT_AS, 0) || RoomUnder(RLIMIT_DATA, 5)) mallopt(M_ARENA_MAX, 1);
}

}  // namespace nitrate::tool
