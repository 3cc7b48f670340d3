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
    // The plug-in's settings on both sides: no toning, no vignette.
    auto filter = std::make_shared<frei0r::FilterInstance>(kWidth, kHeight);
    filter->SetString(frei0r::kSetCommand, kSettings);
    filter->SetString(frei0r::kTone, "none");
    filter->SetDouble(frei0r::kVignette, 0.0);
    filter->SetString(frei0r::kScale, "1");
    auto in = std::make_shared<std::vector<uint32_t>>(kPixels);
    auto* bytes = reinterpret_cast<uint8_t*>(in->data());
    FillPicture(bytes, 4 * kPixels);
    auto out = std::make_shared<std::vector<uint32_t>>(kPixels);
    auto time = std::make_shared<double>(0.0);

    frontend::EffectSettings plain;
    plain.setCommand = kSettings;
    plain.scale = frontend::Scale{false, 1.0};
    auto host = std::make_shared<frontend::EffectHost>(kWidth, kHeight, plain);
    auto rgb = std::make_shared<std::vector<uint8_t>>(3 * kPixels);
    frontend::RgbaToRgb(bytes, rgb->data(), kPixels);

    std::vector<BenchCase> cases = {
        {"Frei0rUpdate/1920x1080", 4 * kPixels,
         [filter, in, out, time] { filter->Update(*time += 0.04, in->data(), out->data()); }},
        {"Frei0rDraw/1920x1080", 3 * kPixels,
         [host, rgb] {
             host->Tick();
             host->Draw(rgb->data());
         }},
        {"RgbaToRgbAndBack/1920x1080", 4 * kPixels,
         [in, out, rgb] {
             const auto* from = reinterpret_cast<const uint8_t*>(in->data());
             frontend::RgbaToRgb(from, rgb->data(), kPixels);
             frontend::RgbToRgba(rgb->data(), from, reinterpret_cast<uint8_t*>(out->data()), kPixels);
         }},
    };
    return {cases, [](const FastestRuns& fastest) {
                const double update = FastestOf(fastest, "Frei0rUpdate/1920x1080");
                if (update == 0.0) return;
                const double draw = FastestOf(fastest, "Frei0rDraw/1920x1080");
                const double convert = FastestOf(fastest, "RgbaToRgbAndBack/1920x1080");
                std::printf("\nThe frei0r filter at 1920x1080, \"%s\" without toning or vignette, fastest runs:\n"
                            "update %.3f ms, Draw %.3f ms, the conversions %.3f ms: an update is %.2f times Draw\n",
                            kSettings, update * 1e3, draw * 1e3, convert * 1e3, update / draw);
            }};
}

}  // namespace nitrate::bench
