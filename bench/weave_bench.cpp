// Draw and the weave pass at every vector level, beside two baselines timed
// in the same run: an in-place saturating add over the same picture (the
// floor for any in-place pass) and the scalar table-lookup reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/in_place_add.h"
#include "shell/plugin.h"

namespace nitrate {
namespace {

constexpr const char* kSettings = "s,3,2,1,100,150,5";

struct Screen {
    int32_t width, height;
};
constexpr Screen kScreens[] = {{640, 480}, {1280, 720}, {1920, 1080}};

int32_t gWidth = 0;
int32_t gHeight = 0;
void NITRATE_HOST_CALL BenchWindowSize(int32_t* width, int32_t* height) {
    *width = gWidth;
    *height = gHeight;
}
void NITRATE_HOST_CALL BenchSpriteData(int32_t, int32_t* width, int32_t* height, int32_t* cells) {
    *width = 16;
    *height = 16;
    *cells = 4;
}
void NITRATE_HOST_CALL BenchRenderSprite(int32_t, int32_t, int32_t, int32_t, int32_t) {}

std::unique_ptr<Plugin> StartedPlugin(Screen screen, SimdLevel level) {
    gWidth = screen.width;
    gHeight = screen.height;
    auto plugin = std::make_unique<Plugin>();
    PluginInitialize(*plugin, "", 0x1234567u, {BenchSpriteData, BenchRenderSprite, BenchWindowSize},
                     level);
    PluginMessage(*plugin, kSettings);
    return plugin;
}

std::vector<uint8_t> Picture(Screen screen) {
    std::vector<uint8_t> picture(static_cast<size_t>(screen.width) * screen.height * 3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return picture;
}

void BenchDraw(benchmark::State& state, Screen screen, SimdLevel level) {
    auto plugin = StartedPlugin(screen, level);
    auto picture = Picture(screen);
    for (auto _ : state) {
        PluginTimer(*plugin);
        PluginDraw(*plugin, picture.data());
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
}

void BenchWeave(benchmark::State& state, Screen screen, SimdLevel level) {
    auto plugin = StartedPlugin(screen, level);
    auto picture = Picture(screen);
    BuildOffsetTable(plugin->weave, 1);
    const WeaveRowFn row = WeaveRowFor(level);
    for (auto _ : state) {
        WeavePass(plugin->weave, plugin->random, plugin->weaveLevel, plugin->screen, picture.data(), row);
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
}

void BenchInPlaceAdd(benchmark::State& state, Screen screen) {
    auto picture = Picture(screen);
    for (auto _ : state) {
        bench::InPlaceAdd(picture.data(), picture.size(), 1);
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
}

std::string ScreenName(Screen screen) {
    return std::to_string(screen.width) + "x" + std::to_string(screen.height);
}

// Keeps the fastest repetition of every benchmark, the one least disturbed
// by whatever else the machine ran, so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Plain repetitions, or their "min" when only aggregates are shown.
            const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type != Run::RT_Iteration && !minimum) continue;
            const std::string name = run.run_name.str();
            const double time = run.GetAdjustedRealTime();
            const auto known = times_.find(name);
            if (known == times_.end() || time < known->second) times_[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios(const std::vector<SimdLevel>& levels) const {
        std::printf("\nRatios of the fastest repetitions in this run (settings \"%s\"):\n", kSettings);
        std::printf("%-10s %-8s %14s %14s %14s\n", "screen", "level", "Draw/add", "ref/Draw",
                    "weave/add");
        for (Screen screen : kScreens) {
            const std::string size = ScreenName(screen);
            const double add = Time("InPlaceAdd/" + size);
            const double reference = Time("Draw/" + size + "/c");
            for (SimdLevel level : levels) {
                const std::string suffix = size + "/" + SimdLevelName(level);
                const double draw = Time("Draw/" + suffix);
                const double weave = Time("WeavePass/" + suffix);
                std::printf("%-10s %-8s %14.2f %14.2f %14.2f\n", size.c_str(), SimdLevelName(level),
                            draw / add, reference / draw, weave / add);
            }
        }
    }

private:
    double Time(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> times_;
};

}  // namespace
}  // namespace nitrate

double Fastest(const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

int main(int argc, char** argv) {
    using namespace nitrate;
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::Reference, SimdLevel::Sse2, SimdLevel::Avx2}) {
        if (CpuSupports(level) && (level == SimdLevel::Reference || WeaveRowFor(level) != WeaveRow_C)) {
            levels.push_back(level);
        }
    }
    for (Screen screen : kScreens) {
        const std::string size = ScreenName(screen);
        benchmark::RegisterBenchmark(("InPlaceAdd/" + size).c_str(), BenchInPlaceAdd, screen)
            ->ComputeStatistics("min", Fastest);
        for (SimdLevel level : levels) {
            const std::string suffix = size + "/" + SimdLevelName(level);
            benchmark::RegisterBenchmark(("Draw/" + suffix).c_str(), BenchDraw, screen, level)
                ->ComputeStatistics("min", Fastest);
            benchmark::RegisterBenchmark(("WeavePass/" + suffix).c_str(), BenchWeave, screen, level)
                ->ComputeStatistics("min", Fastest);
        }
    }
    // Repetitions in random interleaved order, so that every ratio compares
    // runs spread over the same stretch of time. Flags given later win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=12";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.05";
    args.insert(args.begin() + 1, {repetitions, interleave, minTime});
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(levels);
    benchmark::Shutdown();
    return 0;
}
