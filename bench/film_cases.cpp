#include <cstdio>
#include <memory>

#include "bench/bench_cases.h"
#include "frontend/effect_host.h"
#include "frontend/film_timeline.h"

namespace nitrate::bench {

BenchSuite FilmSuite() {
    using namespace frontend;
    constexpr int32_t kWidth = 1920, kHeight = 1080;
    const EffectSettings settings = SettingsForLook(*FindLook(kDefaultLook));
    auto stepping = std::make_shared<EffectHost>(kWidth, kHeight, settings);
    // A timeline an hour in at 24 frames a second, jumping back and forth
    // across a checkpoint: 63 steps back from one, 64 on to the next.
    auto host = std::make_shared<EffectHost>(kWidth, kHeight, settings);
    auto timeline = std::make_shared<FilmTimeline>(*host, kWidth, kHeight, settings);
    constexpr int64_t kHour = 24 * 3600;
    timeline->Reach(kHour);
    const double hourBytes = static_cast<double>(timeline->CheckpointBytes());
    auto back = std::make_shared<bool>(false);
    std::vector<BenchCase> cases = {
        {"FilmStep/1920x1080", 0, [stepping] { stepping->Skip(); }},
        {"FilmJumps/1920x1080", 0,
         [host, timeline, back] {  // the host must live as long as its timeline
             timeline->Reach((*back = !*back) ? kHour + 63 : kHour + 127);
         }},
    };
    return {cases, [hourBytes](const FastestRuns& fastest) {
                const double step = FastestOf(fastest, "FilmStep/1920x1080");
                if (step == 0.0) return;
                const double jump = FastestOf(fastest, "FilmJumps/1920x1080");
                std::printf("\nFilm frames by time at 1920x1080, the classic look, fastest runs:\n"
                            "a step over a film frame %.2f us (target at most 10 us): an hour at 24 a second in %.2f s\n"
                            "a jump of 64 frames, back to a checkpoint and on or on to the next, %.1f us: %.1f steps\n"
                            "checkpoints %.2f MB an hour at 24 a second, %.1f MB for ten hours (target at most 16 MB)\n",
                            step * 1e6, step * 24 * 3600, jump * 1e6, jump / step, hourBytes / 1e6, 10 * hourBytes / 1e6);
            }};
}

}  // namespace nitrate::bench
