#include "shell/plugin.h"

#include <memory>
#include <type_traits>

#include "shell/set_command.h"

namespace nitrate {

namespace {

class BusyWhile {
public:
    explicit BusyWhile(Plugin& plugin) : plugin_(plugin) { plugin_.busy = true; }
    ~BusyWhile() { plugin_.busy = false; }
    BusyWhile(const BusyWhile&) = delete;
    BusyWhile& operator=(const BusyWhile&) = delete;

private:
    Plugin& plugin_;
};

}  // namespace

int32_t PluginInitialize(Plugin& plugin, const char* text, uint32_t seed, const HostServices& host,
                         SimdLevel simd) {
    if (plugin.busy) return kInitializeResult;
    // A second start-up begins afresh rather than mixing two screens' state.
    // Rebuilt where it stands: a temporary of this size would sit on the
    // host's stack.
    static_assert(std::is_trivially_destructible_v<Plugin>);
    std::construct_at(&plugin);
    const BusyWhile busy(plugin);
    const char* cursor = text != nullptr ? text : "";
    plugin.clock.everyDraw = ReadNumber(cursor);
    Seed(plugin.random, seed);

    plugin.host = host;
    int32_t width = 0;
    int32_t height = 0;
    if (host.getWindowSize != nullptr) host.getWindowSize(&width, &height);
    plugin.host.getWindowSize = nullptr;  // asked once, not kept
    plugin.screen.width = width;
    plugin.screen.height = height;
    plugin.screen.stride = static_cast<int32_t>(3u * static_cast<uint32_t>(width));

    const bool bigEnough = width >= kMinimumScreenSide && height >= kMinimumScreenSide;
    plugin.screenUsable = BuildEdgeTable(plugin.edges, width, height) && bigEnough;
    BuildAveragingTable(plugin.weave);
    plugin.weaveRow = WeaveRowFor(simd);
    return kInitializeResult;
}

int32_t PluginMessage(Plugin& plugin, const char* text) {
    if (plugin.busy) return kMessageResult;
    const BusyWhile busy(plugin);
    ApplyMessage(plugin, text);
    return kMessageResult;
}

int32_t PluginTimer(Plugin& plugin) {
    CountTick(plugin.clock);
    return kTimerResult;
}

bool EffectRunning(const Plugin& plugin) { return plugin.screenUsable && plugin.weaveLevel > 0; }

void PluginDraw(Plugin& plugin, uint8_t* picture) {
    if (plugin.busy) return;
    const BusyWhile busy(plugin);
    if (EffectRunning(plugin) && picture != nullptr) {
        const bool newFrame = BeginFrame(plugin.clock, plugin.random);
        BuildOffsetTable(plugin.weave, plugin.clock.frameCounter);
        WeavePass(plugin.weave, plugin.random, plugin.weaveLevel, plugin.screen, picture,
                  plugin.weaveRow);
        DrawSpecks(plugin.edges, plugin.speckSprite, plugin.speckCounts, plugin.random,
                   plugin.screen, plugin.host.renderSprite);
        DrawScratches(plugin.scratches, plugin.scratchCounts, plugin.random, plugin.screen, picture,
                      newFrame);
    }
    EndFrame(plugin.clock);
}

}  // namespace nitrate
