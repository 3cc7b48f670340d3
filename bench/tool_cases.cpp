/*
 * Times the three parts of a full HD preview frame: drawing the effect, encoding the result as PNG
 * and encoding it as WebP. The pictures, host and encoder are built once, outside the timed runs,
 * and the closures hold them by shared pointer, so they outlive the function. The printing closure
 * finds each time by its case's name, so the names in both places must match.
 */
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/bench_cases.h"
#include "frontend/host/effect_host.h"
#include "frontend/painting/builtin_picture.h"
#include "frontend/settings/settings.h"
#include "tools/png_io.h"
#include "tools/resize.h"
#include "tools/webp_animation.h"

namespace nitrate::bench {

BenchSuite ToolSuite() {
    using namespace frontend;
    constexpr int32_t kWidth = 1920, kHeight = 1080;
    // A photo-like frame: the built-in landscape at full HD, with the
    // classic look drawn on it, as the preview writes it.
    const RgbImage small = BuiltInPicture();
    auto frame = std::make_shared<RgbImage>(
        tool::Resize(small.rgb.data(), small.width, small.height, 3 * static_cast<size_t>(small.width), kWidth, kHeight));
    // Copied before the effect is drawn on `frame`, so the effect case starts each run from a
    // clean picture.
    auto source = std::make_shared<RgbImage>(*frame);
    auto host = std::make_shared<EffectHost>(kWidth, kHeight, Resolve(Choices{}));  // the classic look
    host->DrawInBands(frame->rgb.data());
    const std::string path = (std::filesystem::temp_directory_path() / "nitrate-bench-frame.png").string();
    auto animation = std::make_shared<tool::WebpAnimation>(kWidth, kHeight, 1, 83);
    auto working = std::make_shared<RgbImage>(*source);
    // Raw RGB size, 1920 * 1080 * 3 = 6220800, so an encoder's throughput counts what it reads,
    // not what it writes.
    const size_t bytes = frame->rgb.size();
    std::vector<BenchCase> cases = {
        {"PreviewEffect/1920x1080", bytes,
         [host, source, working] {
             working->rgb = source->rgb;  // the preview hands the host a fresh screen every frame
             host->Tick();
             host->DrawInBands(working->rgb.data());
         }},
        {"EncodePng/1920x1080", bytes, [frame, path] { tool::WritePngRgb(path, *frame); }},
        {"EncodeWebp/1920x1080", bytes, [frame, animation] { animation->Encode(0, *frame); }},
    };
    return {cases, [path](const FastestRuns& fastest) {
                // Removal comes before the early return, and the error code keeps a file that was
                // never written from throwing.
                std::error_code ignored;
                std::filesystem::remove(path, ignored);  // what the PNG case wrote
                const double effect = FastestOf(fastest, "PreviewEffect/1920x1080");
                if (effect == 0.0) return;
                const double png = FastestOf(fastest, "EncodePng/1920x1080");
                const double webp = FastestOf(fastest, "EncodeWebp/1920x1080");
                std::printf("\nA 1920x1080 preview frame (classic look; the effect with the frame's copy, tone and "
                            "vignette), fastest runs:\n");
                // With effect 2 ms, PNG 8 ms and WebP 10 ms, encoding takes 18 / 2 = 9.0 times the
                // effect and 18 / 20 = 90% of the work.
                std::printf("effect %.2f ms, PNG %.2f ms, WebP %.2f ms: encoding takes %.1f times the effect, "
                            "%.0f%% of a frame's work\n",
                            effect * 1e3, png * 1e3, webp * 1e3, (png + webp) / effect,
                            100.0 * (png + webp) / (png + webp + effect));
                std::printf("the effect is %.1f%% of a frame's work\n", 100.0 * effect / (png + webp + effect));
            }};
}

}  // namespace nitrate::bench
