/*
 * Builds timed cases that set the plug-in's Draw and its weave pass beside two plain in-place
 * adds, and prints the ratios between them. EffectSuite prepares plug-ins, plans and picture pools
 * before any timing and hands them to closures, which keep them alive through shared pointers.
 * Cases and report meet through the case names: PrintEffectRatios rebuilds each name and looks up
 * its time with FastestOf, so a name changed in one place must change in the other. The helpers
 * outside the unnamed namespaces serve the other suites too.
 */
#include "bench/bench_cases.h"

#include <cstdio>

#include "bench/in_place_add.h"
#include "shell/plugin.h"

namespace nitrate::bench {

namespace {

constexpr size_t kColdBytes = size_t{100} << 20;

// The plug-in is initialized before it gets its settings message. Everything but the screen and
// the level is the same for every caller, so the levels are compared on equal terms.
std::shared_ptr<Plugin> StartedPlugin(Screen screen, SimdLevel level) {
    auto plugin = std::make_shared<Plugin>();
    PluginInitialize(*plugin, "", 0x1234567u, ScreenGeometry{screen.width, screen.height}, level);
    PluginMessage(*plugin, kSettings, SpriteData{16, 16, 4});
    return plugin;
}

// A frame's plan with only its weave: the pass that touches every byte.
std::shared_ptr<FramePlan> WeaveOnly(Plugin& plugin) {
    auto plan = std::make_shared<FramePlan>();
    // The timer runs before planning, just as it runs before PluginDraw in the Draw cases. The
    // lists are emptied after planning, since planning writes into the same plan.
    PluginTimer(plugin);
    PluginPlanFrame(plugin, *plan);
    plan->specks = {};
    plan->scratches = {};
    return plan;
}

// Pictures handed out in turn: one for the hot cases, enough for about
// 100 MB for the cold ones. Each starts 16 bytes past a page, where a large
// allocation of the host's starts, so that every case sees the same
// alignment whatever the allocator did before.
class Pictures {
public:
    static constexpr size_t kPage = 4096, kPastPage = 16;

    Pictures(Screen screen, size_t count)
        : bytes_(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3) {
        for (size_t i = 0; i < count; ++i) {
            // Room for the worst start: the way to the next page is at most 4095 bytes, so start
            // is at most 4111 and the picture still ends inside the buffer.
            std::vector<uint8_t>& storage = storage_.emplace_back(bytes_ + kPage + kPastPage);
            // Negating the address in unsigned arithmetic gives the distance up to the next page,
            // or 0 on a page. A buffer 16 bytes past a page gives 4080, so start is 4096 and the
            // picture again lies 16 past a page.
            const size_t start = (0u - reinterpret_cast<uintptr_t>(storage.data())) % kPage + kPastPage;
            uint8_t* picture = storage.data() + start;
            FillPicture(picture, bytes_);
            // The pointer stays good while storage_ grows, because moving an inner vector keeps
            // its heap buffer. A copy of the whole object would still point into the first one's
            // buffers, so the cases share it by pointer.
            pictures_.push_back(picture);
        }
    }
    // Wraps after the last picture: a pool of one gives the same address every time, a pool of 17
    // comes round on the 18th call. The pool must hold at least one picture, for the index and the
    // modulo.
    uint8_t* Next() {
        uint8_t* picture = pictures_[next_];
        next_ = (next_ + 1) % pictures_.size();
        return picture;
    }
    size_t bytes() const { return bytes_; }

private:
    size_t bytes_;
    std::vector<std::vector<uint8_t>> storage_;
    std::vector<uint8_t*> pictures_;
    size_t next_ = 0;
};

constexpr const char* kTemperatures[] = {"hot", "cold"};

void PrintEffectRatios(const FastestRuns& fastest, const std::vector<SimdLevel>& levels);

}  // namespace

std::string ScreenName(Screen screen) {
    return std::to_string(screen.width) + "x" + std::to_string(screen.height);
}

// Keeps bits 24 to 31 of the product, which are the same whether size_t has 32 or 64 bits. Byte 1
// is 0x9E, the top byte of 0x9E3779B1; byte 2 is 0x3C, as the carry above bit 31 is cut off.
void FillPicture(uint8_t* bytes, size_t count) {
    for (size_t k = 0; k < count; ++k) bytes[k] = static_cast<uint8_t>(k * 2654435761u >> 24);
}

// Gives 0 for a case without a time, such as one filtered out. The reports test their base time
// for 0 before they divide by it.
double FastestOf(const FastestRuns& fastest, const std::string& name) {
    const auto found = fastest.find(name);
    return found == fastest.end() ? 0.0 : found->second;
}

std::vector<SimdLevel> LevelsOnThisCpu() {
    std::vector<SimdLevel> levels;
    // The order of kSimdLevels carries over to the cases and to the rows of the table.
    for (SimdLevel level : kSimdLevels) {
        if (CpuSupports(level)) levels.push_back(level);
    }
    return levels;
}

BenchSuite EffectSuite(const std::vector<SimdLevel>& levels) {
    std::vector<BenchCase> cases;
    for (Screen screen : kScreens) {
        const std::string size = ScreenName(screen);
        const size_t pictureBytes = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3;
        // Every cold case of a screen draws from the same pool, in turn.
        auto hot = [screen] { return std::make_shared<Pictures>(screen, 1); };
        // Rounded up, so the pool is never smaller than kColdBytes: 38 pictures at 1280x720, 17 at
        // 1920x1080 and 5 at 3840x2160. Sharing it keeps the memory near 100 MB a screen instead
        // of that much for each case.
        auto cold = std::make_shared<Pictures>(screen, (kColdBytes + pictureBytes - 1) / pictureBytes);
        for (const std::string temperature : kTemperatures) {
            // The loop variable is a std::string, so this compares text and not two pointers.
            const bool isHot = temperature == "hot";
            std::string suffix = "/";
            suffix += temperature;
            auto pool = isHot ? hot() : cold;
            cases.push_back({"Floor/" + size + suffix, pool->bytes(),
                             [pool] { AlignedInPlaceAdd(pool->Next(), pool->bytes(), 1); }});
            cases.push_back({"OldAdd/" + size + suffix, pool->bytes(),
                             [pool] { InPlaceAdd(pool->Next(), pool->bytes(), 1); }});
            for (SimdLevel level : levels) {
                const std::string name = size + "/" + SimdLevelName(level) + suffix;
                // Made outside the closure, so starting the plug-in is not timed. Each case has
                // its own, since every run calls the timer and changes the plug-in's state.
                auto drawPlugin = StartedPlugin(screen, level);
                auto drawPool = isHot ? hot() : cold;
                cases.push_back({"Draw/" + name, pool->bytes(), [drawPlugin, drawPool] {
                                     PluginTimer(*drawPlugin);
                                     PluginDraw(*drawPlugin, drawPool->Next());
                                 }});
                auto passPlugin = StartedPlugin(screen, level);
                // Planned once and painted again by every run, so the pass is timed without
                // planning. The plug-in is captured beside the plan because painting reads its
                // weave and screen.
                auto passPlan = WeaveOnly(*passPlugin);
                auto passPool = isHot ? hot() : cold;
                const WeaveRowFn row = WeaveRowFor(level);
                cases.push_back({"WeavePass/" + name, pool->bytes(), [passPlugin, passPlan, passPool, row] {
                                     Plugin& p = *passPlugin;
                                     PaintPlanInPlace(*passPlan, p.weave, p.screen, passPool->Next(), row, nullptr,
                                                      nullptr);
                                 }});
            }
        }
    }
    // The levels are captured by copy, as the report runs after this function has returned.
    // Copying the cases copies shared pointers, not pictures.
    return {cases, [levels](const FastestRuns& fastest) { PrintEffectRatios(fastest, levels); }};
}

namespace {

void PrintEffectRatios(const FastestRuns& fastest, const std::vector<SimdLevel>& levels) {
    std::printf("\nFastest runs, settings \"%s\". floor: in-place add, aligned %s stores; "
                "old: the first benchmark's add.\n", kSettings, AlignedInPlaceAddWidth());
    std::printf("%-10s %-7s %9s %9s %10s %10s %9s %9s %9s %11s\n", "screen", "level", "hot ms", "cold ms",
                "hot/floor", "cold/floor", "hot/old", "cold/old", "ref/Draw", "weave/floor");
    for (Screen screen : kScreens) {
        const std::string size = ScreenName(screen);
        const double floorHot = FastestOf(fastest, "Floor/" + size + "/hot");
        const double floorCold = FastestOf(fastest, "Floor/" + size + "/cold");
        const double oldHot = FastestOf(fastest, "OldAdd/" + size + "/hot");
        const double oldCold = FastestOf(fastest, "OldAdd/" + size + "/cold");
        // The level named "c", hot, is the reference. The ref/Draw column divides it by a level's
        // hot time, so there larger is faster: 8 ms against 2 ms prints 4.00. In the other ratio
        // columns smaller is faster.
        const double reference = FastestOf(fastest, "Draw/" + size + "/c/hot");
        if (floorHot == 0.0) continue;  // filtered out
        // The floor is its own measure, so its first two ratios are fixed text. The last two
        // columns stay empty, as they concern Draw and the weave pass.
        std::printf("%-10s %-7s %9.3f %9.3f %10s %10s %9.2f %9.2f\n", size.c_str(), "floor", floorHot * 1e3,
                    floorCold * 1e3, "1.00", "1.00", floorHot / oldHot, floorCold / oldCold);
        for (SimdLevel level : levels) {
            const std::string name = size + "/" + SimdLevelName(level);
            const double hot = FastestOf(fastest, "Draw/" + name + "/hot");
            const double cold = FastestOf(fastest, "Draw/" + name + "/cold");
            const double weave = FastestOf(fastest, "WeavePass/" + name + "/hot");
            std::printf("%-10s %-7s %9.3f %9.3f %10.2f %10.2f %9.2f %9.2f %9.2f %11.2f\n", size.c_str(),
                        SimdLevelName(level), hot * 1e3, cold * 1e3, hot / floorHot, cold / floorCold,
                        hot / oldHot, cold / oldCold, reference / hot, weave / floorHot);
        }
    }
    std::printf("targets at 1920x1080, the widest level: Draw at most 2.6 times the floor hot and 1.6 cold "
                "natively, 3.0 and 1.8 for the 32-bit DLL under Wine\n");
}

}  // namespace

}  // namespace nitrate::bench
