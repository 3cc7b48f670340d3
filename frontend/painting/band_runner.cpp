#include "frontend/painting/band_runner.h"

// ThreadSanitizer cannot see how oneTBB, built without it, hands work to
// its workers and back. Under it the bands go to plain threads started and
// joined for each frame, whose hand-overs it sees, so that it checks the
// bands themselves: that no two of them touch the same bytes.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NITRATE_BANDS_ON_PLAIN_THREADS
#endif
#endif
#if defined(NITRATE_BANDS_ON_PLAIN_THREADS)
#undef NITRATE_HAVE_TBB
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#endif

#if defined(NITRATE_HAVE_TBB)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#endif

namespace nitrate::frontend {

#if defined(NITRATE_HAVE_TBB)

namespace {

// Starts every worker of the pool at once, while the process is known to
// be able to start threads: a worker that failed to start later, with the
// host short of memory, would end the process. Each slot's first task waits
// a moment for the others, so that every worker has to come; only for as
// many as a global limit on threads lets come, and for one moment in all,
// not one for each slot.
void StartEveryWorker(tbb::task_arena& pool) {
    const auto allowed = static_cast<int32_t>(
        std::min<size_t>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism),
                         static_cast<size_t>(pool.max_concurrency())));
    const int32_t slots = pool.max_concurrency();
    std::atomic<int32_t> arrived{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    pool.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int32_t>(0, slots, 1),
            [&](const tbb::blocked_range<int32_t>&) {
                arrived.fetch_add(1);
                while (arrived.load() < allowed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            },
            tbb::simple_partitioner());
    });
}

// One pool for the process, as wide as the cores it may use. A host thread
// that paints joins it, so several host threads share its workers. Never
// destroyed: a host may still paint while the process ends.
tbb::task_arena& Pool() {
    static tbb::task_arena* const pool = [] {
        auto* made = new tbb::task_arena(tbb::info::default_concurrency());
        StartEveryWorker(*made);
        return made;
    }();
    return *pool;
}

}  // namespace

int32_t BandSlots() { return Pool().max_concurrency(); }

void RunBands(int32_t count, int32_t mostThreads, const std::function<void(int32_t band, int32_t slot)>& paint) {
    if (count <= 0) return;
    const int32_t threads = mostThreads > 0 ? mostThreads : BandSlots();
    if (threads == 1 || count == 1) {
        // Still inside the pool, so that the slot is this caller's alone.
        Pool().execute([&] {
            const int32_t slot = tbb::this_task_arena::current_thread_index();
            for (int32_t band = 0; band < count; ++band) paint(band, slot);
        });
        return;
    }
    // No more pieces than threads, each a run of neighbouring bands.
    const int32_t pieces = threads < count ? threads : count;
    Pool().execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int32_t>(0, pieces, 1),
            [&](const tbb::blocked_range<int32_t>& range) {
                const int32_t slot = tbb::this_task_arena::current_thread_index();
                for (int32_t p = range.begin(); p < range.end(); ++p) {
                    const int64_t from = int64_t{p} * count / pieces, to = int64_t{p + 1} * count / pieces;
                    for (auto band = static_cast<int32_t>(from); band < static_cast<int32_t>(to); ++band) {
                        paint(band, slot);
                    }
                }
            },
            tbb::simple_partitioner());
    });
}

#elif defined(NITRATE_BANDS_ON_PLAIN_THREADS)

namespace {
constexpr int32_t kPlainThreads = 4;
}

// Each caller's threads take slots of their own, from a count that only grows.
int32_t BandSlots() { return 64 * kPlainThreads; }

void RunBands(int32_t count, int32_t mostThreads, const std::function<void(int32_t band, int32_t slot)>& paint) {
    static std::atomic<int32_t> callers{0};
    const int32_t base = (callers.fetch_add(1) % 64) * kPlainThreads;
    const int32_t threads = std::min({mostThreads > 0 ? mostThreads : kPlainThreads, kPlainThreads, count});
    std::vector<std::thread> workers;
    for (int32_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int32_t band = t; band < count; band += threads) paint(band, base + t);
        });
    }
    for (std::thread& worker : workers) worker.join();
}

#else

int32_t BandSlots() { return 1; }

void RunBands(int32_t count, int32_t, const std::function<void(int32_t band, int32_t slot)>& paint) {
    for (int32_t band = 0; band < count; ++band) paint(band, 0);
}

#endif

}  // namespace nitrate::frontend
