// Times the Old Film filter where OBS Studio runs it: in libobs, with OBS's
// OpenGL renderer (Mesa's llvmpipe here, which rasterises on the CPU's
// cores), on OBS's graphics thread, at 1920x1080 and 60 frames a second.
// Each frame the graphics thread renders the same picture through three
// roads into a target of its size and times each: a plain copy of the
// frame, the filter (planned on the graphics thread, painted by the effect
// on the GPU) and, for the choice between them, the frame painted on the
// CPU (read back from the GPU, painted in bands on every core, sent back).
// It prints each road's time on the graphics thread and its time on the
// GPU as OBS's GPU timers measure it, and their ratios to the copy, from
// one run.
//   xvfb-run -a nitrate_obs_bench [FRAMES]
#include <X11/Xlib.h>
#include <obs-module.h>
#include <obs-nix-platform.h>
#include <obs.h>
#include <util/platform.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effect/frame_plan.h"
#include "frontend/host/effect_host.h"
#include "frontend/painting/builtin_picture.h"
#include "frontend/painting/plan_words.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/settings.h"
#include "frontend/time/film_timeline.h"
#include "obs/filter_rows.h"

namespace {

using namespace nitrate;

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// The built-in landscape enlarged to the frame's size, opaque.
std::vector<uint8_t> Picture() {
    const frontend::RgbImage small = frontend::BuiltInPicture();
    std::vector<uint8_t> rgba(4 * size_t{kWidth} * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t from = 3 * (size_t(y * uint32_t(small.height) / kHeight) * size_t(small.width) +
                                     x * uint32_t(small.width) / kWidth);
            uint8_t* to = &rgba[4 * (size_t{y} * kWidth + x)];
            to[0] = small.rgb[from];
            to[1] = small.rgb[from + 1];
            to[2] = small.rgb[from + 2];
            to[3] = 255;
        }
    }
    return rgba;
}

// A source that shows the picture as a texture, as an image source does.
struct PictureSource {
    gs_texture_t* texture = nullptr;
};

obs_source_info PictureInfo() {
    obs_source_info info{};
    info.id = "nitrate_bench_picture";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
    info.get_name = [](void*) { return "Picture"; };
    info.create = [](obs_data_t*, obs_source_t*) -> void* {
        static const std::vector<uint8_t> picture = Picture();
        auto* source = new PictureSource;
        const uint8_t* data = picture.data();
        obs_enter_graphics();
        source->texture = gs_texture_create(kWidth, kHeight, GS_RGBA, 1, &data, 0);
        obs_leave_graphics();
        return source;
    };
    info.destroy = [](void* data) {
        auto* source = static_cast<PictureSource*>(data);
        obs_enter_graphics();
        gs_texture_destroy(source->texture);
        obs_leave_graphics();
        delete source;
    };
    info.get_width = [](void*) { return kWidth; };
    info.get_height = [](void*) { return kHeight; };
    info.video_render = [](void* data, gs_effect_t*) {
        gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
        gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), static_cast<PictureSource*>(data)->texture);
        while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(static_cast<PictureSource*>(data)->texture, 0, kWidth, kHeight);
    };
    return info;
}

// A filter that only copies the frame through OBS's filter road: what
// every filter costs before its own work.
obs_source_info CopyFilterInfo() {
    obs_source_info info{};
    info.id = "nitrate_bench_copy_filter";
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = [](void*) { return "Copy"; };
    info.create = [](obs_data_t*, obs_source_t* source) -> void* { return source; };
    info.destroy = [](void*) {};
    info.video_render = [](void* data, gs_effect_t*) {
        auto* filter = static_cast<obs_source_t*>(data);
        if (!obs_source_process_filter_begin(filter, GS_RGBA, OBS_NO_DIRECT_RENDERING)) return;
        obs_source_process_filter_end(filter, obs_get_base_effect(OBS_EFFECT_DEFAULT), kWidth, kHeight);
    };
    return info;
}

enum Road { kCopy, kCopyFilter, kFilter, kPlan, kCpu, kRoads };
const char* const kRoadNames[kRoads] = {"a plain copy of the frame", "a filter that copies it",
                                        "the filter, painted on the GPU", "  of it: the plan, sent to the GPU",
                                        "the frame painted on the CPU"};

struct Bench {
    int frames = 0;
    obs_source_t* copy = nullptr;
    obs_source_t* copied = nullptr;  // through the copying filter
    obs_source_t* filtered = nullptr;
    gs_texrender_t* target = nullptr;
    gs_stagesurf_t* stage = nullptr;
    gs_texture_t* upload = nullptr;
    gs_texture_t* words = nullptr;
    std::unique_ptr<FramePlan> plan = std::make_unique<FramePlan>();
    std::unique_ptr<frontend::EffectHost> host;
    std::unique_ptr<frontend::FilmTimeline> timeline;
    std::vector<uint8_t> painted;
    std::vector<double> thread[kRoads];  // ms on the graphics thread
    std::vector<gs_timer_t*> timers[kRoads];
    std::vector<gs_timer_range_t*> ranges;
    int done = 0;
    std::atomic<bool> measured{false};
};

void RenderInto(Bench& bench, obs_source_t* source) {
    gs_texrender_reset(bench.target);
    if (!gs_texrender_begin(bench.target, kWidth, kHeight)) return;
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, float(kWidth), 0.0f, float(kHeight), -100.0f, 100.0f);
    obs_source_video_render(source);
    gs_texrender_end(bench.target);
}

// The CPU's road: the frame read back, painted, sent back as a texture.
void PaintOnCpu(Bench& bench, int64_t draw) {
    RenderInto(bench, bench.copy);
    gs_stage_texture(bench.stage, gs_texrender_get_texture(bench.target));
    uint8_t* data = nullptr;
    uint32_t linesize = 0;
    if (!gs_stagesurface_map(bench.stage, &data, &linesize)) return;
    bench.timeline->DrawRgba(draw, data, bench.painted.data());  // linesize is 4 * width at this size
    gs_stagesurface_unmap(bench.stage);
    gs_texture_set_image(bench.upload, bench.painted.data(), 4 * kWidth, false);
}

// What the filter does on the graphics thread before it draws: the draw's
// plan, as words in a texture, as the filter makes and sends them.
void PlanAndSend(Bench& bench, int64_t draw) {
    bench.timeline->Plan(draw, *bench.plan);
    std::vector<int32_t> words = frontend::PlanWords(*bench.plan, bench.host->Finish(), kWidth, kHeight);
    words.resize(3 * 2048);
    if (bench.words == nullptr) {
        bench.words = gs_texture_create(2048, 3, GS_RGBA_UNORM, 1, nullptr, GS_DYNAMIC);
    }
    gs_texture_set_image(bench.words, reinterpret_cast<const uint8_t*>(words.data()), 4 * 2048, false);
}

void Measure(void* data, uint32_t, uint32_t) {
    Bench& bench = *static_cast<Bench*>(data);
    if (bench.measured) return;
    if (bench.done < bench.frames) {
        gs_timer_range_t* range = gs_timer_range_create();
        gs_timer_range_begin(range);
        // Each road in turn, starting with another each frame.
        for (int turn = 0; turn < kRoads; ++turn) {
            const int road = (bench.done + turn) % kRoads;
            gs_timer_t* timer = gs_timer_create();
            gs_timer_begin(timer);
            const uint64_t start = os_gettime_ns();
            if (road == kCpu) {
                PaintOnCpu(bench, bench.done);
            } else if (road == kPlan) {
                PlanAndSend(bench, bench.done);
            } else {
                RenderInto(bench, road == kCopy ? bench.copy : road == kCopyFilter ? bench.copied : bench.filtered);
            }
            bench.thread[road].push_back(double(os_gettime_ns() - start) / 1e6);
            gs_timer_end(timer);
            bench.timers[road].push_back(timer);
        }
        gs_timer_range_end(range);
        bench.ranges.push_back(range);
        ++bench.done;
        return;
    }
    gs_flush();
    bench.measured = true;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) {
        std::fprintf(stderr, "no X display: run it under xvfb-run -a\n");
        return 1;
    }
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(x);
    if (!obs_startup("en-US", nullptr, nullptr)) return 1;
    obs_video_info video{};
    video.graphics_module = "libobs-opengl";
    video.fps_num = 60;
    video.fps_den = 1;
    video.base_width = video.output_width = kWidth;
    video.base_height = video.output_height = kHeight;
    video.output_format = VIDEO_FORMAT_NV12;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) {
        std::fprintf(stderr, "OBS's video did not start\n");
        return 1;
    }
    obs_module_t* module = nullptr;
    if (obs_open_module(&module, NITRATE_OBS_MODULE, NITRATE_OBS_DATA) != MODULE_SUCCESS || !obs_init_module(module)) {
        std::fprintf(stderr, "the filter's module did not load from %s\n", NITRATE_OBS_MODULE);
        return 1;
    }
    static const obs_source_info picture = PictureInfo(), copyFilter = CopyFilterInfo();
    obs_register_source(&picture);
    obs_register_source(&copyFilter);

    Bench bench;
    bench.frames = frames;
    bench.copy = obs_source_create_private("nitrate_bench_picture", "copy", nullptr);
    bench.filtered = obs_source_create_private("nitrate_bench_picture", "filtered", nullptr);
    bench.copied = obs_source_create_private("nitrate_bench_picture", "copied", nullptr);
    obs_source_t* film = obs_source_create_private(obs_film::kFilterId, "Old Film", nullptr);
    obs_source_filter_add(bench.filtered, film);
    obs_source_t* copying = obs_source_create_private("nitrate_bench_copy_filter", "Copy", nullptr);
    obs_source_filter_add(bench.copied, copying);
    const frontend::EffectSettings classic = frontend::SettingsForLook(*frontend::FindLook(frontend::kDefaultLook));
    bench.host = std::make_unique<frontend::EffectHost>(kWidth, kHeight, classic);
    bench.timeline = std::make_unique<frontend::FilmTimeline>(*bench.host, kWidth, kHeight, classic);
    bench.painted.resize(4 * size_t{kWidth} * kHeight);
    obs_enter_graphics();
    bench.target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    bench.stage = gs_stagesurface_create(kWidth, kHeight, GS_RGBA);
    bench.upload = gs_texture_create(kWidth, kHeight, GS_RGBA, 1, nullptr, GS_DYNAMIC);
    obs_leave_graphics();

    obs_add_main_render_callback(Measure, &bench);
    while (!bench.measured) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    obs_remove_main_render_callback(Measure, &bench);

    // The GPU timers, once the GPU has run the frames.
    std::vector<double> gpu[kRoads];
    obs_enter_graphics();
    for (size_t frame = 0; frame < bench.ranges.size(); ++frame) {
        bool disjoint = true;
        uint64_t frequency = 0;
        for (int tries = 0; tries < 1000 && !gs_timer_range_get_data(bench.ranges[frame], &disjoint, &frequency);
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int road = 0; road < kRoads; ++road) {
            uint64_t ticks = 0;
            if (!disjoint && frequency > 0 && gs_timer_get_data(bench.timers[road][frame], &ticks)) {
                gpu[road].push_back(double(ticks) * 1e3 / double(frequency));
            }
            gs_timer_destroy(bench.timers[road][frame]);
        }
        gs_timer_range_destroy(bench.ranges[frame]);
    }
    gs_texrender_destroy(bench.target);
    gs_stagesurface_destroy(bench.stage);
    gs_texture_destroy(bench.upload);
    gs_texture_destroy(bench.words);
    obs_leave_graphics();

    // The first frames compile shaders and fill caches.
    const auto warm = [&](std::vector<double>& values) {
        values.erase(values.begin(), values.begin() + std::min<size_t>(values.size(), 10));
        return Median(values);
    };
    double threadMs[kRoads], gpuMs[kRoads];
    for (int road = 0; road < kRoads; ++road) {
        threadMs[road] = warm(bench.thread[road]);
        gpuMs[road] = warm(gpu[road]);
    }
    std::printf("The Old Film filter in OBS (libobs %s, OpenGL), %ux%u, the classic look, median of %d frames:\n",
                obs_get_version_string(), kWidth, kHeight, frames - 10);
    std::printf("  %-32s %16s %30s\n", "", "graphics thread", "GPU (llvmpipe: on the CPU)");
    for (int road = 0; road < kRoads; ++road) {
        std::printf("  %-32s %13.3f ms %27.3f ms\n", kRoadNames[road], threadMs[road], gpuMs[road]);
    }
    std::printf("  the filter / the copy: %.1fx on the graphics thread, %.1fx on the GPU\n",
                threadMs[kFilter] / threadMs[kCopy], gpuMs[kFilter] / gpuMs[kCopy]);
    std::printf("  the filter / a filter that copies: %.2fx on the graphics thread, %.1fx on the GPU\n",
                threadMs[kFilter] / threadMs[kCopyFilter], gpuMs[kFilter] / gpuMs[kCopyFilter]);
    std::printf("  painting on the CPU / the filter: %.1fx on the graphics thread\n", threadMs[kCpu] / threadMs[kFilter]);
    std::printf("  the filter's own work on the graphics thread, its plan sent to the GPU: %.3f ms, "
                "target at most 1 ms: %s\n", threadMs[kPlan], threadMs[kPlan] <= 1.0 ? "met" : "not met");

    obs_source_filter_remove(bench.filtered, film);
    obs_source_release(film);
    obs_source_filter_remove(bench.copied, copying);
    obs_source_release(copying);
    obs_source_release(bench.copied);
    obs_source_release(bench.filtered);
    obs_source_release(bench.copy);
    bench.timeline.reset();
    bench.host.reset();
    obs_shutdown();
    XCloseDisplay(x);
    return 0;
}
