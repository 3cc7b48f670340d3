/*
 * Times the frei0r filter's update against a plain copy of the same frame, and beside it the
 * plug-in's in-place Draw, the detour through RGB and a seek back in time. MakeFilter prepares a
 * filter with its own pictures and clock; the closures hold copies of it that share this state, so
 * each run goes on from the last. The report finds the times by case name, divides them by the
 * copy of the same screen size, and borrows the film suite's step time to judge the seek.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_cases.h"
#include "frei0r/filter_instance.h"
#include "frontend/host/effect_host.h"
#include "frontend/painting/picture.h"
#include "frontend/settings/checks.h"
#include "shell/plugin.h"

namespace nitrate::bench {

namespace {

// A filter on a picture of its own, advancing one film frame an update at
// the filter's 24 a second, painting on at most `threads` (0: every core).
struct TimedFilter {
    std::shared_ptr<frei0r::FilterInstance> filter;
    std::shared_ptr<std::vector<uint32_t>> in, out;
    // Held by pointer so that all copies of a TimedFilter advance one clock. It also lets Update
    // be const, which it must be to be called on a closure's captured copy.
    std::shared_ptr<double> time = std::make_shared<double>(0.0);
    // The clock moves before the update, so the first run asks for 1/24 s and the 24th for about 1
    // s. Time never repeats, so no run asks again for the frame just painted.
    void Update() const { filter->Update(*time += 1.0 / 24, in->data(), out->data()); }
};

TimedFilter MakeFilter(Screen screen, bool plain, int32_t threads) {
    const size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
    // The braces fill the first three members; time keeps its own initializer and starts at 0.
    TimedFilter timed{std::make_shared<frei0r::FilterInstance>(screen.width, screen.height),
                      std::make_shared<std::vector<uint32_t>>(pixels), std::make_shared<std::vector<uint32_t>>(pixels)};
    // Fills all four bytes of each pixel, so the fourth byte holds the busy pattern too and not a
    // constant.
    FillPicture(reinterpret_cast<uint8_t*>(timed.in->data()), 4 * pixels);
    if (plain) {
        // The plug-in's settings at scale 1: no toning, no vignette.
        timed.filter->SetString(frei0r::ParameterNumber("set"), kSettings);
        // Toning and vignette are switched off here because a fresh filter has the classic look's
        // defaults. Without these lines the plain case would time more than the plug-in's own
        // work.
        timed.filter->SetString(frei0r::kTone, "none");
        timed.filter->SetDouble(frei0r::ParameterNumber("vignette"), 0.0);
        timed.filter->SetString(frei0r::ParameterNumber("scale"), "1");
    }  // else the classic look's defaults, as a fresh filter has them
    timed.filter->SetMostPaintThreads(threads);
    return timed;
}

// The least any filter costs: its input copied to its output, on one core.
BenchCase FrameCopy(Screen screen) {
    // Four bytes a pixel: 8294400 bytes at 1920x1080 and 33177600 at 3840x2160. The two sizes are
    // timed apart, since a copy need not cost the same per byte once a frame outgrows a cache.
    const size_t bytes = 4 * static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
    auto in = std::make_shared<std::vector<uint8_t>>(bytes), out = std::make_shared<std::vector<uint8_t>>(bytes);
    FillPicture(in->data(), bytes);
    return {"FrameCopy/" + ScreenName(screen), bytes, [in, out] { std::memcpy(out->data(), in->data(), in->size()); }};
}

}  // namespace

BenchSuite Frei0rSuite() {
    constexpr Screen kHd{1920, 1080}, kUhd{3840, 2160};
    constexpr int32_t kWidth = kHd.width, kHeight = kHd.height;
    constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;
    auto in = std::make_shared<std::vector<uint32_t>>(kPixels);
    FillPicture(reinterpret_cast<uint8_t*>(in->data()), 4 * kPixels);
    auto out = std::make_shared<std::vector<uint32_t>>(kPixels);
    // An editor's jump back: to 63 frames past a checkpoint, after a later frame.
    auto seeking = std::make_shared<frei0r::FilterInstance>(kWidth, kHeight);
    // Starts the filter at film frame 2048, later than both frames the case asks for, so even the
    // first run begins with a seek back.
    seeking->Update(2048.0 / 24, in->data(), out->data());

    // The plug-in itself on the same picture, as a game's host drives it.
    auto plugin = std::make_shared<Plugin>();
    // One plug-in serves both the in-place road and the Draw case. It is initialized before it
    // gets its settings, and runs at the level detected for this CPU.
    PluginInitialize(*plugin, "0", 1, ScreenGeometry{kWidth, kHeight}, DetectSimdLevel());
    PluginMessage(*plugin, kSettings, SpriteData{32, 32, 8});
    // The Draw case draws over this buffer run after run and never refills it, so it needs a
    // picture from the start. The in-place road overwrites it from the RGBA input each time.
    auto rgb = std::make_shared<std::vector<uint8_t>>(3 * kPixels);
    frontend::RgbaToRgb(reinterpret_cast<const uint8_t*>(in->data()), rgb->data(), kPixels);

    // Each filter has its own pictures and clock, so the order in which the cases run does not
    // change what another one paints.
    const TimedFilter plainOne = MakeFilter(kHd, true, 1), classicOne = MakeFilter(kHd, false, 1);
    const TimedFilter classicAll = MakeFilter(kHd, false, 0), classicUhd = MakeFilter(kUhd, false, 0);
    const TimedFilter classicUhdOne = MakeFilter(kUhd, false, 1);
    // The byte counts are for one run: 4 bytes a pixel for RGBA and 3 for Draw on RGB. The larger
    // screen has four times the pixels of 1920x1080, hence 16 * kPixels.
    std::vector<BenchCase> cases = {
        FrameCopy(kHd),
        FrameCopy(kUhd),
        {"Frei0rUpdate/plain/1920x1080/one core", 4 * kPixels, [plainOne] { plainOne.Update(); }},
        {"Frei0rUpdate/classic/1920x1080/one core", 4 * kPixels, [classicOne] { classicOne.Update(); }},
        {"Frei0rUpdate/classic/1920x1080/all cores", 4 * kPixels, [classicAll] { classicAll.Update(); }},
        {"Frei0rUpdate/classic/3840x2160/one core", 16 * kPixels, [classicUhdOne] { classicUhdOne.Update(); }},
        {"Frei0rUpdate/classic/3840x2160/all cores", 16 * kPixels, [classicUhd] { classicUhd.Update(); }},
        {"Frei0rSeekBack/1920x1080", 4 * kPixels,
         [seeking, in, out] {
             // From the second run on, this seeks ahead from frame 1983, where the last run ended,
             // and the next line seeks back. With checkpoints 64 frames apart, as in the film
             // suite's jumps, 1983 is 30 * 64 + 63 and 2047 is 31 * 64 + 63, so both frames lie 63
             // past a checkpoint.
             seeking->Update(2047.0 / 24, in->data(), out->data());
             seeking->Update(1983.0 / 24, in->data(), out->data());
         }},
        // The plug-in's road for an RGBA frame: to RGB, Draw in place, back
        // to RGBA, each a pass of its own.
        {"InPlaceRoad/plain/1920x1080", 4 * kPixels,
         [plugin, rgb, in, out] {
             // The input is read through a const pointer and the result goes to out, so every run
             // starts from the same picture.
             const auto* rgba = reinterpret_cast<const uint8_t*>(in->data());
             frontend::RgbaToRgb(rgba, rgb->data(), kPixels);
             PluginTimer(*plugin);
             PluginDraw(*plugin, rgb->data());
             frontend::RgbToRgba(rgb->data(), rgba, reinterpret_cast<uint8_t*>(out->data()), kPixels);
         }},
        {"Frei0rDraw/1920x1080", 3 * kPixels,
         [plugin, rgb] {
             // The timer comes first, as in every other Draw case, so that each run draws a new
             // frame.
             PluginTimer(*plugin);
             PluginDraw(*plugin, rgb->data());
         }},
    };
    return {cases, [](const FastestRuns& fastest) {
                const double copy = FastestOf(fastest, "FrameCopy/1920x1080");
                const double copyUhd = FastestOf(fastest, "FrameCopy/3840x2160");
                // The 1920x1080 copy divides most of the ratios, so without its time there is no
                // report.
                if (copy == 0.0) return;
                const double plain = FastestOf(fastest, "Frei0rUpdate/plain/1920x1080/one core");
                const double classic = FastestOf(fastest, "Frei0rUpdate/classic/1920x1080/one core");
                const double hdAll = FastestOf(fastest, "Frei0rUpdate/classic/1920x1080/all cores");
                // The 3840x2160 times are divided by the copy of that size; the 1920x1080 copy
                // moves a quarter of the bytes and would make them look about four times worse.
                const double uhdOne = FastestOf(fastest, "Frei0rUpdate/classic/3840x2160/one core");
                const double uhdAll = FastestOf(fastest, "Frei0rUpdate/classic/3840x2160/all cores");
                const double draw = FastestOf(fastest, "Frei0rDraw/1920x1080");
                const double inPlaceRoad = FastestOf(fastest, "InPlaceRoad/plain/1920x1080");
                const double seekPair = FastestOf(fastest, "Frei0rSeekBack/1920x1080");
                // This time comes from the film suite, so it is there only if that case ran as
                // well; the map holds the runs of more than one suite.
                const double step = FastestOf(fastest, "FilmStep/1920x1080");
                std::printf("\nThe frei0r filter's update beside a one-core copy of the RGBA frame from input to output "
                            "(1920x1080: %.3f ms, 3840x2160: %.3f ms), fastest runs:\n"
                            "1920x1080, one core, \"%s\" without toning or vignette: %.3f ms, %.2f times the copy "
                            "(target at most 2.5)\n"
                            "1920x1080, one core, the classic look's defaults: %.3f ms, %.2f times the copy "
                            "(target at most 4.0)\n"
                            "1920x1080, all cores, the classic look: %.3f ms, %.2f times the copy\n"
                            "3840x2160, one core, the classic look: %.3f ms, %.2f times the copy\n"
                            "3840x2160, all cores, the classic look: %.3f ms, %.2f times the copy (target at most 1.2)\n"
                            "Draw in place at 1920x1080 (the plug-in's road): %.3f ms, %.2f times the copy\n"
                            "1920x1080 plain by passes of their own (to RGB, Draw, to RGBA): %.3f ms, %.2f times the copy\n",
                            copy * 1e3, copyUhd * 1e3, kSettings, plain * 1e3, plain / copy, classic * 1e3,
                            classic / copy, hdAll * 1e3, hdAll / copy, uhdOne * 1e3, uhdOne / copyUhd,
                            uhdAll * 1e3, uhdAll / copyUhd, draw * 1e3, draw / copy, inPlaceRoad * 1e3,
                            inPlaceRoad / copy);
                // The timed run holds two updates, so its time is halved. The bound is one classic
                // update and 64 steps: with 4 ms and 0.5 us it is 4 + 0.032 = 4.032 ms, and a pair
                // of 8 ms prints 4.000 ms.
                if (step > 0.0) {
                    std::printf("a jump back to 63 frames past a checkpoint, with the update at the later frame: "
                                "%.3f ms a jump, against an update and 64 steps %.3f ms (target: at most that)\n",
                                seekPair / 2 * 1e3, (classic + 64 * step) * 1e3);
                }
            }};
}

}  // namespace nitrate::bench
