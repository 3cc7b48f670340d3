#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "effect/frame_plan.h"
#include "frontend/host/effect_host.h"
#include "frontend/settings/settings.h"
#include "frontend/time/draw_sequence.h"
#include "frontend/time/film_timeline.h"

namespace nitrate::bench {

namespace {

// A timeline with the host it draws on, which must live as long as it.
struct Film {
    Film(int32_t width, int32_t height, const frontend::EffectSettings& settings)
        : host(width, height, settings), timeline(host, width, height, settings) {}
    frontend::EffectHost host;
    frontend::FilmTimeline timeline;
};

// The checkpoints of a timeline played for ten hours at `rate` film frames
// a second, in bytes.
double TenHoursOfCheckpoints(int32_t width, int32_t height, const frontend::EffectSettings& settings, int64_t rate) {
    Film film(width, height, settings);
    film.timeline.Reach(10 * 3600 * rate);
    return static_cast<double>(film.timeline.CheckpointBytes());
}

}  // namespace

BenchSuite FilmSuite() {
    using namespace frontend;
    constexpr int32_t kWidth = 1920, kHeight = 1080;
    constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;
    constexpr int64_t kHour = 24 * 3600;
    const EffectSettings settings = Resolve(Choices{});  // the classic look, as nothing chosen gives it
    // The plug-in's own planning of a frame, without pixels, beside the
    // timeline's step on to the next frame.
    auto skipping = std::make_shared<EffectHost>(kWidth, kHeight, settings);
    auto skippedPlan = std::make_shared<FramePlan>();
    auto stepping = std::make_shared<Film>(kWidth, kHeight, settings);
    auto stepped = std::make_shared<int64_t>(0);
    // An hour in, jumping back and forth across a checkpoint: 63 steps back
    // from one, 64 on to the next.
    auto jumping = std::make_shared<Film>(kWidth, kHeight, settings);
    jumping->timeline.Reach(kHour);
    auto back = std::make_shared<bool>(false);
    // An hour in from a fresh timeline, which builds the seed's table as a
    // clip's first frame does.
    auto constant = std::make_shared<EffectHost>(kWidth, kHeight, settings);
    // An hour in under settings never seen before (new scratch and speck
    // means each time), with the frame's pixels.
    auto changing = std::make_shared<Film>(kWidth, kHeight, settings);
    changing->timeline.Reach(kHour);
    auto picture = std::make_shared<std::vector<uint8_t>>(4 * kPixels);
    FillPicture(picture->data(), picture->size());
    auto unseen = std::make_shared<int>(0);
    const double tenHours24 = TenHoursOfCheckpoints(kWidth, kHeight, settings, 24);
    const double tenHours120 = TenHoursOfCheckpoints(kWidth, kHeight, settings, 120);
    // The seed's table as far as any frame reaches: up to its cycle.
    DrawSequence sequence(settings.seed);
    sequence.StateAt(uint64_t{1} << 40);
    const double sequenceBytes = static_cast<double>(sequence.Bytes());

    std::vector<BenchCase> cases = {
        {"FilmSkip/1920x1080", 0,
         [skipping, skippedPlan] {
             skipping->Tick();
             skipping->PlanFrame(*skippedPlan);
         }},
        {"FilmStep/1920x1080", 0, [stepping, stepped] { stepping->timeline.Reach(++*stepped); }},
        {"FilmJumps/1920x1080", 0,
         [jumping, back] { jumping->timeline.Reach((*back = !*back) ? kHour + 63 : kHour + 127); }},
        {"FilmHourConstant/1920x1080", 0,
         [constant, settings] { FilmTimeline(*constant, kWidth, kHeight, settings).Reach(kHour); }},
        {"FilmHourUnseenSettings/1920x1080", 4 * kPixels,
         [changing, picture, unseen, settings] {
             EffectSettings next = settings;
             ++*unseen;
             next.values[kScratches] = *unseen % 800;
             next.values[kSpecks] = *unseen / 800 % 800;
             changing->timeline.Change(next);
             changing->timeline.DrawRgba(kHour, picture->data(), picture->data());
         }},
    };
    return {cases, [=](const FastestRuns& fastest) {
                const double step = FastestOf(fastest, "FilmStep/1920x1080");
                if (step == 0.0) return;
                const double skip = FastestOf(fastest, "FilmSkip/1920x1080");
                const double jump = FastestOf(fastest, "FilmJumps/1920x1080");
                const double hour = FastestOf(fastest, "FilmHourConstant/1920x1080");
                const double unseenHour = FastestOf(fastest, "FilmHourUnseenSettings/1920x1080");
                std::printf("\nFilm frames by time at 1920x1080, the classic look, fastest runs:\n"
                            "a step over a film frame %.3f us (target at most 0.5 us), %.1f times faster than the "
                            "plug-in's frame planned without pixels (%.2f us)\n"
                            "a jump of 64 frames, back to a checkpoint and on or on to the next, %.1f us: %.1f steps\n"
                            "a jump to one hour (86400 frames) with constant settings, from a fresh timeline: %.2f ms\n"
                            "a frame one hour in under settings never seen before, with its pixels: %.2f ms "
                            "(target at most 50 ms)\n"
                            "checkpoints for ten hours: %.2f MB at 24 film frames a second, %.2f MB at 120 (target at "
                            "most 16 MB); the seed's table %.2f MB\n",
                            step * 1e6, skip / step, skip * 1e6, jump * 1e6, jump / step, hour * 1e3, unseenHour * 1e3,
                            tenHours24 / 1e6, tenHours120 / 1e6, sequenceBytes / 1e6);
            }};
}

}  // namespace nitrate::bench
