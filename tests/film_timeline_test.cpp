// Frames addressed by number and time: every frame is the one a render of
// its settings from the start gives, however it is reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "effect/random_source.h"
#include "effect/frame_plan.h"
#include "frontend/host/effect_host.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/settings.h"
#include "frontend/painting/plan_words.h"
#include "frontend/time/draw_schedule.h"
#include "frontend/time/draw_sequence.h"
#include "frontend/time/film_step.h"
#include "frontend/time/film_timeline.h"
#include "shell/plugin.h"
#include "tests/support/host_reference.h"
#include "tests/support/plugin_fixture.h"

namespace nitrate::frontend {
namespace {

// A frame rate kept as a fraction, so that 24000/1001 and its like stay exact in the integer
// arithmetic below.
struct Rational {
    int64_t num, den;
};

TEST(FilmFrameAt, TimesAsHostsComputeThemLandOnTheFrameTheyMean) {
    // Video frame k of a stream at num/den frames a second is at k / fps
    // seconds, as MLT computes it, or at k * den / num; at an integral film
    // rate R it shows film frame floor(k * den * R / num).
    const Rational rates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}};
    for (const Rational fps : rates) {
        for (const int64_t film : {1, 24, 25, 30, 120}) {
            for (int64_t k = 0; k < 3000; ++k) {
                // The exact answer in integers; nothing here is negative, so the division rounds
                // down. For k = 10 at 24000/1001 and film rate 30 it is 300300 / 24000, which
                // gives 12.
                const int64_t meant = k * fps.den * film / fps.num;
                const double perSecond = static_cast<double>(fps.num) / static_cast<double>(fps.den);
                // The same moment rounded in three ways. A result a hair below a whole film frame
                // would give the frame before it if t times the rate were simply floored.
                const double times[] = {static_cast<double>(k) / perSecond,
                                        static_cast<double>(k * fps.den) / static_cast<double>(fps.num),
                                        static_cast<double>(k) * (1.0 / perSecond)};
                for (const double t : times) {
                    ASSERT_EQ(FilmFrameAt(t, static_cast<double>(film)), meant)
                        << "video frame " << k << " at " << fps.num << "/" << fps.den << ", film rate " << film;
                }
            }
        }
    }
    EXPECT_EQ(FilmFrameAt(29.0 / 25, 25.0), 29) << "29/25 x 25 is 28.999999999999996";
}

TEST(FilmFrameAt, ARateAsPanelsRoundTheVideosShowsANewFrameOnEveryVideoFrame) {
    // The rate a panel saves, as a fraction of 120 with six digits or with
    // three decimals, at the stream's own rate: video frame k is film frame
    // k over ten hours.
    struct Case {
        double rate;
        Rational fps;
    };
    const Case cases[] = {{0.208333 * 120, {25, 1}},     {0.24975 * 120, {30000, 1001}}, {29.970, {30000, 1001}},
                          {23.976, {24000, 1001}},       {0.1998 * 120, {24000, 1001}},  {59.940, {60000, 1001}},
                          {0.416667 * 120, {50, 1}},     {24.0004, {24, 1}},             {1.0, {1, 1}}};
    for (const Case& c : cases) {
        const double perSecond = static_cast<double>(c.fps.num) / static_cast<double>(c.fps.den);
        for (int64_t k = 0; k < static_cast<int64_t>(kLongestFilm * perSecond); ++k) {
            ASSERT_EQ(FilmFrameAt(static_cast<double>(k) / perSecond, c.rate), k)
                << "rate " << c.rate << " at " << c.fps.num << "/" << c.fps.den;
        }
    }
    // Rates that round no video rate stay as they are.
    for (const double rate : {24.5, 24.999, 12.3456, 29.9}) EXPECT_EQ(MeantFilmRate(rate), rate) << rate;
    EXPECT_EQ(FilmFrameAt(100.0, 24.5), 2450);
}

TEST(FilmFrameAt, NoTimeAndNoRateGiveNoFrame) {
    const double nan = std::nan(""), infinity = std::numeric_limits<double>::infinity();
    for (const double t : {nan, -1e-9, -1.0, kLongestFilm + 1, infinity}) EXPECT_FALSE(FilmFrameAt(t, 24.0)) << t;
    for (const double rate : {nan, infinity, -24.0, 0.0, 1e300}) EXPECT_FALSE(FilmFrameAt(1.0, rate)) << rate;
    // Both limits count as inside: the longest time at the fastest rate still has a frame.
    EXPECT_EQ(FilmFrameAt(kLongestFilm, kFastestFilmRate), int64_t{4320000});
}

// True only when the generator, the frame counter, the scratch target and every scratch slot
// agree. A field that is not compared here can differ without the tests below noticing, so a new
// one in RunningState needs its own comparison.
bool SameState(const RunningState& a, const RunningState& b) {
    if (a.random.state != b.random.state || a.random.frameStart != b.random.frameStart ||
        a.frameCounter != b.frameCounter || a.scratches.target != b.scratches.target) {
        return false;
    }
    for (int s = 0; s < kScratchSlots; ++s) {
        const ScratchSlot &x = a.scratches.slot[s], &y = b.scratches.slot[s];
        if (x.age != y.age || x.column != y.column || x.drift != y.drift || x.kind != y.kind) return false;
    }
    return true;
}

TEST(DrawSequence, GivesTheStateAfterAnyNumberOfDrawsInAnyOrder) {
    // Seeds that stand still, the module's stand-in, others; a table with
    // room for the whole run and one that must thin itself again and again.
    for (const uint32_t seed : {1u, 0u, kStateBeforeZero, 0x2545F491u, 12345u, 4294967295u}) {
        for (const size_t budget : {DrawSequence::kEntryBudget, size_t{100}}) {
            constexpr uint64_t kRun = 1500000;  // well past where the cycles were found
            std::vector<uint32_t> stepped(kRun);
            uint32_t state = seed;
            // stepped[k] is the state after k draws, so stepped[0] is the seed itself. This plain
            // walk is what StateAt is held to.
            for (uint64_t k = 0; k < kRun; ++k) {
                stepped[k] = state;
                state = NextState(state);
            }
            DrawSequence sequence(seed, budget);
            uint64_t dice = seed;
            for (int probe = 0; probe < 4000; ++probe) {
                // The shift binds before the mask, so this takes 21 bits from the upper half of
                // the 64-bit dice, a number from 0 to 2097151. Those past the run are skipped,
                // which leaves about seven probes in ten, in no order.
                const uint64_t k = (dice = dice * 6364136223846793005u + 1442695040888963407u) >> 33 & 0x1FFFFF;
                if (k >= kRun) continue;
                ASSERT_EQ(sequence.StateAt(k), stepped[k]) << "seed " << seed << ", " << k << " draws";
            }
            // The random probes may miss the end of the run, so it is asked for by itself.
            ASSERT_EQ(sequence.StateAt(kRun - 1), stepped[kRun - 1]);
            // The table is allowed 4096 entries even where the budget is smaller: a budget of 100
            // is held to 16384 bytes, not to 400.
            EXPECT_LE(sequence.Bytes(), std::max(budget, size_t{4096}) * sizeof(uint32_t));
        }
    }
}

TEST(StepFrame, GoesOnAsTheSkippedFrameOrARedrawDoesForAnySettings) {
    uint32_t dice = 5;
    const auto roll = [&dice](uint32_t below) { return ((dice = dice * 1664525u + 1013904223u) >> 8) % below; };
    for (int run = 0; run < 40; ++run) {
        const ScreenGeometry screen{static_cast<int32_t>(1 + roll(run % 8 == 0 ? 3000 : 400)),
                                    static_cast<int32_t>(1 + roll(run % 8 == 1 ? 3000 : 400))};
        const uint32_t seed = run == 0 ? 0u : 1 + roll(1u << 24);
        const std::string command = "s," + std::to_string(roll(40)) + "," + std::to_string(roll(17)) + "," +
                                    std::to_string(roll(9)) + "," + std::to_string(roll(900)) + "," +
                                    std::to_string(roll(900)) + ",1";
        auto plugin = std::make_unique<Plugin>();
        PluginInitialize(*plugin, "0", seed, screen, SimdLevel::Reference);
        const int32_t cells = static_cast<int32_t>(roll(4));
        PluginMessage(*plugin, command.c_str(), SpriteData{static_cast<int32_t>(roll(40)), 9, cells});
        DrawSequence sequence(seed);
        FilmPosition position = StartPosition(*plugin, sequence);
        auto plan = std::make_unique<FramePlan>();
        for (int frame = 0; frame < 600; ++frame) {
            ASSERT_EQ(sequence.StateAt(position.draws), plugin->random.state) << command << " frame " << frame;
            if (frame % 3 == 2 || frame % 7 == 6) {
                PluginPlanFrame(*plugin, *plan);  // a Draw without a tick
                StepRepeat(*plugin, sequence, position);
            } else {
                PluginTimer(*plugin);
                PluginPlanFrame(*plugin, *plan);
                StepFrame(*plugin, sequence, position);
            }
            ASSERT_TRUE(SameState(position.state, SaveRunningState(*plugin)))
                << screen.width << "x" << screen.height << " " << command << " cells " << cells << " frame " << frame;
        }
    }
}

// A render of these settings from the start: the picture of frame n and the
// state before it.
struct Fresh {
    std::vector<uint8_t> picture;
    RunningState before;
};

Fresh FreshRender(int32_t width, int32_t height, const EffectSettings& settings, int64_t n) {
    EffectHost host(width, height, settings);
    // Beside it the plug-in as the host starts its own, for the state.
    auto plugin = std::make_unique<Plugin>();
    PluginInitialize(*plugin, settings.everyDraw ? "1" : "0", settings.seed, ScreenGeometry{width, height},
                     SimdLevel::Reference);
    const SpeckSheet& sheet = host.sheet();
    PluginMessage(*plugin, host.sentCommand().c_str(), SpriteData{sheet.CellWidth(), sheet.image.height, sheet.cells});
    auto plan = std::make_unique<FramePlan>();
    for (int64_t frame = 0; frame < n; ++frame) {
        host.Tick();
        host.PlanFrame(*plan);
        PluginTimer(*plugin);
        PluginPlanFrame(*plugin, *plan);
    }
    Fresh fresh{testing::TestPicture(width, height, static_cast<uint32_t>(n)), SaveRunningState(*plugin)};
    host.Tick();
    host.DrawInBands(fresh.picture.data());
    return fresh;
}

// Settings drawn from `dice`: any look's values and more, any seed.
EffectSettings AnySettings(uint32_t& dice) {
    const auto roll = [&dice](uint32_t below) { return ((dice = dice * 1664525u + 1013904223u) >> 8) % below; };
    // Picks an index from 0 to 4, so Looks() must have at least five entries.
    EffectSettings settings = SettingsForLook(Looks()[roll(5)]);
    // Each number is an exclusive upper end: weave goes from 0 to 10, and scratches and specks
    // from 0 to 800, a mean of 8.00.
    for (const auto& [value, below] : {std::pair{kWeave, 11u}, {kGrain, 17u}, {kFlicker, 9u}, {kScratches, 801u},
                                      {kSpecks, 801u}, {kSprite, 3u}}) {
        settings.values[value] = static_cast<int32_t>(roll(below));
    }
    settings.seed = 1 + roll(100000);
    settings.vignette = roll(3) / 2.0;
    if (roll(3) == 0) settings.scale = Scale{false, 1.0 + roll(3)};
    return settings;
}

TEST(FilmTimeline, EveryFrameIsTheFrameOfAFreshRenderOfItsSettings) {
    struct Size {
        int32_t width, height;
    };
    uint32_t dice = 2026;
    for (const Size size : {Size{64, 48}, Size{6, 6}, Size{97, 13}, Size{640, 360}}) {
        EffectSettings first = AnySettings(dice);
        EffectHost host(size.width, size.height, first);
        FilmTimeline timeline(host, size.width, size.height, first);
        // Settings changing at every frame drawn, frames anywhere in the
        // first 300, some of them again.
        for (int round = 0; round < 12; ++round) {
            // Rounds 3, 7 and 11 return to the first settings, so going back to settings left
            // earlier is tried as well as changing to others.
            const EffectSettings settings = round % 4 == 3 ? first : AnySettings(dice);
            timeline.Change(settings);
            for (int draw = 0; draw < 2; ++draw) {
                // From 0 to 299 in no order, so the second draw of a round may lie before the
                // first and force a step back.
                const int64_t n = static_cast<int64_t>((dice = dice * 1664525u + 1013904223u) >> 8) % 300;
                const Fresh fresh = FreshRender(size.width, size.height, settings, n);
                // Reach(n) stops before frame n is made, the same point at which FreshRender takes
                // its state; the Draw below then makes the frame from there.
                ASSERT_TRUE(SameState(timeline.Reach(n), fresh.before)) << "frame " << n << ", round " << round;
                auto picture = testing::TestPicture(size.width, size.height, static_cast<uint32_t>(n));
                timeline.Draw(n, picture.data());
                ASSERT_EQ(picture, fresh.picture) << size.width << "x" << size.height << " frame " << n << ", round "
                                                  << round << ", " << FormatSetCommand(settings.values);
            }
        }
    }
}

TEST(FilmTimeline, PlansALiveHostsDrawsAsTheGamesTicksAndDrawsMakeThem) {
    // A canvas drawing at 60 and 50 a second, the film at 24 and at more
    // than the canvas: each draw's plan is the one a game's host makes
    // ticking at the film rate, redraws included (whose scratches stand one
    // step on, and whose aging frees other scratches later), in whatever
    // order the draws are asked for.
    EffectSettings settings = SettingsForLook(*FindLook("old"));
    settings.values[kScratches] = 800;  // scratches that drift, so that a redraw differs
    struct Rates {
        uint32_t film, canvas;
    };
    for (const Rates rates : {Rates{24, 60}, Rates{24, 50}, Rates{90, 60}, Rates{1, 60}}) {
        EffectHost game(97, 40, settings);
        EffectHost host(97, 40, settings);
        FilmTimeline timeline(host, 97, 40, settings);
        timeline.ChangeRates({static_cast<double>(rates.film), rates.canvas, 1});
        // Plans are too large for the stack of a WebAssembly test program.
        const auto planned = std::make_unique<FramePlan>(), drawn = std::make_unique<FramePlan>();
        int differing = 0;
        std::vector<std::vector<int32_t>> shown;
        for (uint64_t draw = 0; draw < 400; ++draw) {
            for (uint64_t tick = TicksBeforeDraw({rates.film, rates.canvas}, draw); tick > 0; --tick) game.Tick();
            game.PlanFrame(*drawn);
            timeline.Plan(static_cast<int64_t>(draw), *planned);
            const auto words = PlanWords(*planned, host.Finish(), 97, 40);
            ASSERT_EQ(words, PlanWords(*drawn, game.Finish(), 97, 40)) << "draw " << draw << " at " << rates.film;
            const bool repeat = TicksBeforeDraw({rates.film, rates.canvas}, draw) == 0;
            differing += repeat && !shown.empty() && words != shown.back() ? 1 : 0;
            shown.push_back(words);
        }
        EXPECT_EQ(differing > 0, rates.film < rates.canvas) << "redraws with the scratches one step on";
        for (const uint64_t draw : {150u, 3u, 4u, 399u, 0u, 200u}) {
            timeline.Plan(static_cast<int64_t>(draw), *planned);
            EXPECT_EQ(PlanWords(*planned, host.Finish(), 97, 40), shown[draw]) << "draw " << draw << " again";
        }
    }
}

TEST(FilmTimeline, AFrameAtAChangeIsTheSameWhenScrubbedBackToIt) {
    const EffectSettings classic = SettingsForLook(*FindLook("classic"));
    EffectSettings busier = classic;
    busier.values = {5, 3, 2, 400, 600, 0};
    EffectHost host(64, 48, classic);
    FilmTimeline timeline(host, 64, 48, classic);
    std::vector<std::vector<uint8_t>> shown;
    for (int64_t n = 0; n < 12; ++n) {
        if (n == 6) timeline.Change(busier);
        shown.push_back(testing::TestPicture(64, 48, 1));
        timeline.Draw(n, shown.back().data());
    }
    // Only frames from the change onwards: the timeline now holds the busier settings, while
    // frames 0 to 5 were shown with the classic ones.
    for (const int64_t n : {int64_t{6}, int64_t{11}, int64_t{6}, int64_t{7}}) {
        auto again = testing::TestPicture(64, 48, 1);
        timeline.Draw(n, again.data());
        EXPECT_EQ(again, shown[static_cast<size_t>(n)]) << "frame " << n;
    }
}

TEST(FilmTimeline, CheckpointsStayWithinTheirBudgetOnRewindsAndManyChanges) {
    const EffectSettings classic = SettingsForLook(*FindLook("classic"));
    EffectHost host(64, 48, classic);
    FilmTimeline timeline(host, 64, 48, classic, 64 * 1024);
    timeline.Reach(4000);
    const size_t played = timeline.CheckpointBytes();
    EXPECT_GE(played, (4000 / 64 + 1) * sizeof(RunningState));
    for (int rewind = 0; rewind < 20; ++rewind) {
        timeline.Reach(0);
        timeline.Reach(4000 - rewind * 64);
        auto picture = testing::TestPicture(64, 48);
        timeline.Draw(3999 - rewind, picture.data());
    }
    EXPECT_EQ(timeline.CheckpointBytes(), played) << "rewinds keep no checkpoint twice";
    // Lines of many settings, each played far: the oldest give way, as 40
    // of them would take more than the budget.
    EffectHost alone(64, 48, classic);
    FilmTimeline oneLine(alone, 64, 48, classic);
    oneLine.Reach(3000);
    EXPECT_GT(40 * oneLine.CheckpointBytes(), size_t{64 * 1024});
    EffectSettings settings = classic;
    for (int mean = 0; mean < 40; ++mean) {
        settings.values[kScratches] = 100 + 10 * mean;
        timeline.Change(settings);
        timeline.Reach(3000);
        ASSERT_LE(timeline.CheckpointBytes(), size_t{64 * 1024});
    }
    // Still the frames of a fresh render, for a line kept and one let go.
    for (const int mean : {39, 0}) {
        settings.values[kScratches] = 100 + 10 * mean;
        timeline.Change(settings);
        auto picture = testing::TestPicture(64, 48, 2999);
        timeline.Draw(2999, picture.data());
        EXPECT_EQ(picture, FreshRender(64, 48, settings, 2999).picture) << "mean " << mean;
    }
}

TEST(FilmTimeline, TheLineInUseKeepsItsPlaceWhenTheBudgetHoldsNoMore) {
    // Room for a few checkpoints only: another line gives way first, and the
    // line in use never does; frames past what it keeps are reached from its
    // last checkpoint, and are still the frames of a fresh render.
    const EffectSettings classic = SettingsForLook(*FindLook("classic"));
    EffectSettings busier = classic;
    busier.values = {5, 3, 2, 400, 600, 0};
    EffectHost host(64, 48, classic);
    const size_t budget = 4 * sizeof(FilmPosition);
    FilmTimeline timeline(host, 64, 48, classic, budget);
    timeline.Reach(1000);
    timeline.Change(busier);
    for (const int64_t n : {int64_t{900}, int64_t{5}, int64_t{1300}, int64_t{64}}) {
        auto picture = testing::TestPicture(64, 48, static_cast<uint32_t>(n));
        timeline.Draw(n, picture.data());
        EXPECT_EQ(picture, FreshRender(64, 48, busier, n).picture) << "frame " << n;
        EXPECT_LE(timeline.CheckpointBytes(), budget);
    }
}

}  // namespace
}  // namespace nitrate::frontend
