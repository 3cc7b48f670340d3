#include "bench/bench_cases.h"

#include <cstdio>

#include "bench/in_place_add.h"
#include "shell/plugin.h"

namespace nitrate::bench {

namespace {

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

std::shared_ptr<Plugin> StartedPlugin(Screen screen, SimdLevel level) {
    gWidth = screen.width;
    gHeight = screen.height;
    auto plugin = std::make_shared<Plugin>();
    PluginInitialize(*plugin, "", 0x1234567u, {BenchSpriteData, BenchRenderSprite, BenchWindowSize},
                     level);
    PluginMessage(*plugin, kSettings);
    BuildOffsetTable(plugin->weave, 1);
    return plugin;
}

std::shared_ptr<std::vector<uint8_t>> Picture(Screen screen) {
    auto picture = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(screen.width) * screen.height * 3);
    for (size_t i = 0; i < picture->size(); ++i) (*picture)[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return picture;
}

std::string ScreenName(Screen screen) {
    return std::to_string(screen.width) + "x" + std::to_string(screen.height);
}

double Fastest(const std::map<std::string, double>& fastest, const std::string& name) {
    const auto found = fastest.find(name);
    return found == fastest.end() ? 0.0 : found->second;
}

}  // namespace

std::vector<SimdLevel> LevelsOnThisCpu() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::Reference, SimdLevel::Sse2, SimdLevel::Avx2}) {
        if (CpuSupports(level) && (level == SimdLevel::Reference || WeaveRowFor(level) != WeaveRow_C)) {
            levels.push_back(level);
        }
    }
    return levels;
}

std::vector<BenchCase> AllCases(const std::vector<SimdLevel>& levels) {
    std::vector<BenchCase> cases;
    for (Screen screen : kScreens) {
        const std::string size = ScreenName(screen);
        auto addPicture = Picture(screen);
        cases.push_back({"InPlaceAdd/" + size, addPicture->size(),
                         [addPicture] { InPlaceAdd(addPicture->data(), addPicture->size(), 1); }});
        for (SimdLevel level : levels) {
            const std::string suffix = size + "/" + SimdLevelName(level);
            auto drawPlugin = StartedPlugin(screen, level);
            auto drawPicture = Picture(screen);
            cases.push_back({"Draw/" + suffix, drawPicture->size(), [drawPlugin, drawPicture] {
                                 PluginTimer(*drawPlugin);
                                 PluginDraw(*drawPlugin, drawPicture->data());
                             }});
            auto passPlugin = StartedPlugin(screen, level);
            auto passPicture = Picture(screen);
            const WeaveRowFn row = WeaveRowFor(level);
            cases.push_back({"WeavePass/" + suffix, passPicture->size(), [passPlugin, passPicture, row] {
                                 Plugin& p = *passPlugin;
                                 WeavePass(p.weave, p.random, p.weaveLevel, p.screen, passPicture->data(), row);
                             }});
        }
    }
    return cases;
}

void PrintRatios(const std::map<std::string, double>& fastest, const std::vector<SimdLevel>& levels) {
    std::printf("\nRatios of the fastest runs of each case (settings \"%s\"):\n", kSettings);
    std::printf("%-10s %-6s %12s %12s %12s %14s\n", "screen", "level", "Draw ms", "Draw/add",
                "ref/Draw", "weave/add");
    for (Screen screen : kScreens) {
        const std::string size = ScreenName(screen);
        const double add = Fastest(fastest, "InPlaceAdd/" + size);
        const double reference = Fastest(fastest, "Draw/" + size + "/c");
        for (SimdLevel level : levels) {
            const std::string suffix = size + "/" + SimdLevelName(level);
            const double draw = Fastest(fastest, "Draw/" + suffix);
            const double weave = Fastest(fastest, "WeavePass/" + suffix);
            std::printf("%-10s %-6s %12.3f %12.2f %12.2f %14.2f\n", size.c_str(), SimdLevelName(level),
                        draw * 1e3, draw / add, reference / draw, weave / add);
        }
    }
}

}  // namespace nitrate::bench
