/*
 * Times the passes that the frontend's hosts run beside Draw: toning, vignette, both at once, and
 * the conversion between RGBA and RGB. FrontendSuite adds these for each screen, then one set of
 * band cases that compares the tone routines with each other, and the building of the built-in
 * speck sheet. Closures share their pictures and tables through pointers and work on the same
 * bytes run after run. The report gets its times back by case name, so the names built when adding
 * and when printing must agree.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_cases.h"
#include "frontend/host/effect_host.h"
#include "frontend/painting/picture.h"
#include "frontend/painting/pixel_passes.h"
#include "frontend/painting/speck_sheet.h"
#include "frontend/settings/checks.h"

namespace nitrate::bench {

namespace {

// Shared ownership lets several closures hold one picture after the suite's function has returned.
std::shared_ptr<std::vector<uint8_t>> Picture(size_t bytes) {
    auto picture = std::make_shared<std::vector<uint8_t>>(bytes);
    FillPicture(picture->data(), picture->size());
    return picture;
}

// The tone of 4-byte pixels, as the frei0r filter's painter runs it, by
// each of these passes: a whole frame's rows, with and without the classic
// look's vignette, through 16 rows of a band that stay in cache.
constexpr Screen kToneBandScreen{1920, 1080};
// A band of 16 rows takes 4 * 1920 * 16 = 122880 bytes, against 8294400 for the frame, so the
// routine is timed rather than the memory.
constexpr int32_t kToneBandRows = 16;

// Lists the reference first, then each level's twin whose tone routine is not there yet. It gives
// the same list when cases are added and when they are printed, which keeps the names in step.
std::vector<const frontend::PixelPasses*> ToneRgbaPasses() {
    std::vector<const frontend::PixelPasses*> passes = {&frontend::kPixelPassesReference};
    for (SimdLevel level : LevelsOnThisCpu()) {
        const frontend::PixelPasses& twin = frontend::PixelPassesFor(level);
        // Compares the routines and not the tables, so two levels that share one tone routine are
        // timed once.
        const bool known = std::any_of(passes.begin(), passes.end(),
                                       [&](const frontend::PixelPasses* p) { return p->toneRgba == twin.toneRgba; });
        // Stores the address of what PixelPassesFor returned, so that table must outlive the list.
        if (!known) passes.push_back(&twin);
    }
    return passes;
}

// The one place that builds this name, for the case and for the report. Times are kept by name, so
// two listed passes with different routines also need different names.
std::string ToneBandName(const frontend::PixelPasses& passes, bool vignetted) {
    return std::string("ToneRgbaBand/") + ScreenName(kToneBandScreen) + "/" + passes.name + (vignetted ? "/vignette" : "/plain");
}

void AddToneBandCases(std::vector<BenchCase>& cases) {
    using namespace frontend;
    const Screen size = kToneBandScreen;
    const size_t width = static_cast<size_t>(size.width);
    auto band = Picture(4 * width * kToneBandRows);
    // The result is dereferenced unchecked, so the name must be one that ParseTone knows.
    auto tone = std::make_shared<Tone>(*ParseTone("sepia"));
    auto vignette = std::make_shared<Vignette>(0.35, size.width, size.height);
    for (const PixelPasses* passes : ToneRgbaPasses()) {
        for (bool vignetted : {false, true}) {
            // Takes the routine out of the table once, so the closure neither looks it up in each
            // row nor holds on to the table.
            const ToneRgbaRowFn toneRgba = passes->toneRgba;
            // Counts the whole frame and not the band, since one run tones as many rows as the
            // screen has.
            cases.push_back({ToneBandName(*passes, vignetted), 4 * width * static_cast<size_t>(size.height),
                             [band, tone, vignette, toneRgba, vignetted, size, width] {
                                 for (int32_t y = 0; y < size.height; ++y) {
                                     // Row y uses band row y % 16: row 17 goes to band row 1, at
                                     // byte 7680. The vignette still gets the real y, so its
                                     // factors run over the whole frame's height. Empty factors
                                     // mean toning alone.
                                     toneRgba(band->data() + 4 * width * static_cast<size_t>(y % kToneBandRows), width,
                                              tone->curve, vignetted ? vignette->RowFactors(y) : VignetteRowFactors{});
                                 }
                             }});
        }
    }
}

void PrintToneBandTimes(const FastestRuns& fastest) {
    std::printf("The tone of 4-byte pixels (sepia) of a %s frame through a band in cache, fastest runs:",
                ScreenName(kToneBandScreen).c_str());
    // Nothing is divided here, so there is no test for missing times: a case that did not run
    // prints as 0.000 ms.
    for (const frontend::PixelPasses* passes : ToneRgbaPasses()) {
        std::printf(" %s %.3f ms (with the vignette 0.35: %.3f ms);", passes->name,
                    FastestOf(fastest, ToneBandName(*passes, false)) * 1e3, FastestOf(fastest, ToneBandName(*passes, true)) * 1e3);
    }
    std::printf("\n");
}

}  // namespace

BenchSuite FrontendSuite() {
    using namespace frontend;
    std::vector<BenchCase> cases;
    for (Screen size : kScreens) {
        const std::string name = ScreenName(size);
        const size_t pixels = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
        // Draw alone: the plug-in's own look, without toning or vignette.
        EffectSettings plain;
        // value() insists on a parsed result, so kSettings must remain a command that
        // ParseSetCommand accepts.
        plain.values = frontend::ParseSetCommand(kSettings).value();
        plain.scale = Scale{false, 1.0};
        auto host = std::make_shared<EffectHost>(size.width, size.height, plain);
        auto picture = Picture(3 * pixels);
        cases.push_back({"HostDraw/" + name, 3 * pixels, [host, picture] {
                             // The tick comes before the draw, as the timer does for the plug-in,
                             // so each run draws a new frame.
                             host->Tick();
                             host->DrawInBands(picture->data());
                         }});
        // Each pass as the host runs it, row by row over the whole picture.
        auto tone = std::make_shared<Tone>(*ParseTone("sepia"));
        auto vignette = std::make_shared<Vignette>(0.35, size.width, size.height);
        auto passPicture = Picture(3 * pixels);
        // Calls the given pass for each row with the row's address and its number; row 100 of a
        // 1920 wide picture starts at byte 576000. The three pass cases share this picture and
        // change it in place, so each run works on what the last one left.
        const auto rows = [size, passPicture](auto row) {
            for (int32_t y = 0; y < size.height; ++y) row(passPicture->data() + 3 * static_cast<size_t>(size.width) * y, y);
        };
        const size_t width = static_cast<size_t>(size.width);
        cases.push_back({"Tone/" + name, 3 * pixels, [rows, tone, width] {
                             rows([&](uint8_t* row, int32_t) {
                                 // The empty factors leave the vignette out, so this case shows
                                 // the cost of toning alone.
                                 BestPixelPasses().tone(row, width, tone->curve, {});
                             });
                         }});
        cases.push_back({"Vignette/" + name, 3 * pixels, [rows, vignette, width] {
                             rows([&](uint8_t* row, int32_t y) {
                                 BestPixelPasses().vignette(row, width, vignette->RowFactors(y));
                             });
                         }});
        cases.push_back({"ToneAndVignette/" + name, 3 * pixels, [rows, tone, vignette, width] {
                             rows([&](uint8_t* row, int32_t y) {
                                 // Tone and vignette go through one call that visits each row
                                 // once, so this time need not be the sum of the two separate
                                 // ones.
                                 BestPixelPasses().tone(row, width, tone->curve, vignette->RowFactors(y));
                             });
                         }});
        // Three buffers, so that the way back does not overwrite the input and every run converts
        // the same picture. The case counts the 4 bytes a pixel of the RGBA side.
        auto rgba = Picture(4 * pixels);
        auto rgbaOut = Picture(4 * pixels);
        auto rgb = Picture(3 * pixels);
        cases.push_back({"RgbaToRgbAndBack/" + name, 4 * pixels, [rgba, rgbaOut, rgb, pixels] {
                             RgbaToRgb(rgba->data(), rgb->data(), pixels);
                             RgbToRgba(rgb->data(), rgba->data(), rgbaOut->data(), pixels);
                         }});
    }
    // Added after the loop, because the band cases have a screen size of their own; inside it each
    // name would be added once for every screen.
    AddToneBandCases(cases);
    // The built-in speck sheet at the largest scale, as the first frame of
    // a 7x32641 picture or of --scale 32 draws it.
    cases.push_back({"BuiltInSheet/scale32", 0, [] { BuiltInSpeckSheet(32.0); }});
    return {cases, [](const FastestRuns& fastest) {
                std::printf("\nThe passes of our own hosts beside Draw, fastest runs, %s twins (sepia, vignette 0.35); "
                            "targets: each at most 0.5 times Draw:\n",
                            BestPixelPasses().name);
                std::printf("%-10s %9s %9s %9s %9s %9s %10s %10s %10s %10s\n", "size", "Draw ms", "tone ms", "vign. ms",
                            "both ms", "conv. ms", "tone/Draw", "vign./Draw", "both/Draw", "conv./Draw");
                for (Screen size : kScreens) {
                    const std::string name = ScreenName(size);
                    const double draw = FastestOf(fastest, "HostDraw/" + name);
                    // Draw is the divisor of all four ratios, so a screen without its time gets no
                    // row.
                    if (draw == 0.0) continue;
                    const double tone = FastestOf(fastest, "Tone/" + name);
                    const double vignette = FastestOf(fastest, "Vignette/" + name);
                    const double both = FastestOf(fastest, "ToneAndVignette/" + name);
                    const double convert = FastestOf(fastest, "RgbaToRgbAndBack/" + name);
                    // The ratios compare each pass with Draw on the same screen: 1.5 ms of toning
                    // beside a Draw of 3 ms prints 0.50, just within the target.
                    std::printf("%-10s %9.3f %9.3f %9.3f %9.3f %9.3f %10.2f %10.2f %10.2f %10.2f\n", name.c_str(),
                                draw * 1e3, tone * 1e3, vignette * 1e3, both * 1e3, convert * 1e3, tone / draw,
                                vignette / draw, both / draw, convert / draw);
                }
                PrintToneBandTimes(fastest);
                const double sheet = FastestOf(fastest, "BuiltInSheet/scale32");
                if (sheet > 0.0) std::printf("The built-in speck sheet at scale 32: %.2f ms\n", sheet * 1e3);
            }};
}

}  // namespace nitrate::bench
