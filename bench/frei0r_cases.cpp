#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_cases.h"
#include "frei0r/filter_instance.h"
#include "frontend/effect_host.h"
#include "frontend/picture.h"

namespace nitrate::bench {

BenchSuite Frei0rSuite() {
    constexpr int32_t kWidth = 1920, kHeight = 1080;
    constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;
    auto in = std::make_shared<std::vector<uint32_t>>(kPixels);
    auto* bytes = reinterpret_cast<uint8_t*>(in->data());
    FillPicture(bytes, 4 * kPixels);
    auto out = std::make_shared<std::vector<uint32_t>>(kPixels);

    // The plug-in's settings at scale 1: no toning, no vignette; then the
    // classic look's defaults, as a fresh filter has them.
    auto plain = std::make_shared<frei0r::FilterInstance>(kWidth, kHeight);
    plain->SetString(frei0r::kSetCommand, kSettings);
    plain->SetString(frei0r::kTone, "none");
    plain->SetDouble(frei0r::kVignette, 0.0);
    plain->SetString(frei0r::kScale, "1");
    auto classic = std::make_shared<frei0r::FilterInstance>(kWidth, kHeight);
    // Advancing one film frame an update, at the filter's 24 a second.
    auto plainTime = std::make_shared<double>(0.0), classicTime = std::make_shared<double>(0.0);
    // An editor's jump back: to 63 frames past a checkpoint, after a later frame.
    auto seeking = std::make_shared<frei0r::FilterInstance>(kWidth, kHeight);
    seeking->Update(2048.0 / 24, in->data(), out->data());

    frontend::EffectSettings settings;
    settings.setCommand = kSettings;
    settings.scale = frontend::Scale{false, 1.0};
    auto host = std::make_shared<frontend::EffectHost>(kWidth, kHeight, settings);
    auto rgb = std::make_shared<std::vector<uint8_t>>(3 * kPixels);
    frontend::RgbaToRgb(bytes, rgb->data(), kPixels);

    std::vector<BenchCase> cases = {
        {"Frei0rUpdate/plain/1920x1080", 4 * kPixels,
         [plain, in, out, plainTime] { plain->Update(*plainTime += 1.0 / 24, in->data(), out->data()); }},
        {"Frei0rUpdate/classic/1920x1080", 4 * kPixels,
         [classic, in, out, classicTime] { classic->Update(*classicTime += 1.0 / 24, in->data(), out->data()); }},
        {"Frei0rSeekBack/1920x1080", 4 * kPixels,
         [seeking, in, out] {
             seeking->Update(2047.0 / 24, in->data(), out->data());
             seeking->Update(1983.0 / 24, in->data(), out->data());
         }},
        {"Frei0rDraw/1920x1080", 3 * kPixels,
         [host, rgb] {
             host->Tick();
             host->Draw(rgb->data());
         }},
    };
    return {cases, [](const FastestRuns& fastest) {
                const double plainUpdate = FastestOf(fastest, "Frei0rUpdate/plain/1920x1080");
                if (plainUpdate == 0.0) return;
                const double classicUpdate = FastestOf(fastest, "Frei0rUpdate/classic/1920x1080");
                const double draw = FastestOf(fastest, "Frei0rDraw/1920x1080");
                const double seekPair = FastestOf(fastest, "Frei0rSeekBack/1920x1080");
                const double step = FastestOf(fastest, "FilmStep/1920x1080");
                std::printf("\nThe frei0r filter's update at 1920x1080 beside Draw (%.3f ms), fastest runs:\n"
                            "\"%s\" without toning or vignette: %.3f ms, %.2f times Draw (target at most 1.5)\n"
                            "the classic look's defaults: %.3f ms, %.2f times Draw (target at most 2.5)\n",
                            draw * 1e3, kSettings, plainUpdate * 1e3, plainUpdate / draw, classicUpdate * 1e3,
                            classicUpdate / draw);
                if (step > 0.0) {
                    std::printf("a jump back to 63 frames past a checkpoint, with the update at the later frame: "
                                "%.3f ms a jump, against an update and 64 steps %.3f ms (target: at most that)\n",
                                seekPair / 2 * 1e3, (classicUpdate + 64 * step) * 1e3);
                }
            }};
}

}  // namespace nitrate::bench
