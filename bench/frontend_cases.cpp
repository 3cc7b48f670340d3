#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_cases.h"
#include "frontend/effect_host.h"

namespace nitrate::bench {

namespace {

std::shared_ptr<std::vector<uint8_t>> Picture(Screen size) {
    auto picture = std::make_shared<std::vector<uint8_t>>(3 * static_cast<size_t>(size.width) * static_cast<size_t>(size.height));
    FillPicture(picture->data(), picture->size());
    return picture;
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
        plain.setCommand = kSettings;
        plain.scale = Scale{false, 1.0};
        auto host = std::make_shared<EffectHost>(size.width, size.height, plain);
        auto picture = Picture(size);
        cases.push_back({"HostDraw/" + name, 3 * pixels, [host, picture] {
                             host->Tick();
                             host->Draw(picture->data());
                         }});
        auto tone = std::make_shared<Tone>(*ParseTone("sepia"));
        auto tonePicture = Picture(size);
        cases.push_back({"Tone/" + name, 3 * pixels, [tone, tonePicture, pixels] {
                             ApplyTone(*tone, tonePicture->data(), pixels);
                         }});
        auto vignette = std::make_shared<Vignette>(0.35, size.width, size.height);
        auto vignettePicture = Picture(size);
        cases.push_back({"Vignette/" + name, 3 * pixels, [vignette, vignettePicture] {
                             vignette->Apply(vignettePicture->data());
                         }});
    }
    return {cases, [](const FastestRuns& fastest) {
                std::printf("\nThe passes of our own hosts beside Draw (fastest runs; sepia, vignette 0.35):\n");
                std::printf("%-10s %9s %9s %9s %10s %13s\n", "size", "Draw ms", "tone ms", "vign. ms", "tone/Draw",
                            "vignette/Draw");
                for (Screen size : kScreens) {
                    const std::string name = ScreenName(size);
                    const double draw = FastestOf(fastest, "HostDraw/" + name);
                    if (draw == 0.0) continue;
                    const double tone = FastestOf(fastest, "Tone/" + name);
                    const double vignette = FastestOf(fastest, "Vignette/" + name);
                    std::printf("%-10s %9.3f %9.3f %9.3f %10.2f %13.2f\n", name.c_str(), draw * 1e3, tone * 1e3,
                                vignette * 1e3, tone / draw, vignette / draw);
                }
            }};
}

}  // namespace nitrate::bench
