#include "shell/plugin.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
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

// Start-up with the screen size from `askScreen`, called once the host is
// bound and the generator seeded.
template <typename AskScreen>
int32_t Start(Plugin& plugin, const char* text, uint32_t seed, SimdLevel simd, AskScreen askScreen) {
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
    plugin.screen = askScreen();
    const bool edgesFit = BuildEdgeTable(plugin.edges, plugin.screen.width, plugin.screen.height);
    plugin.screenUsable = edgesFit && ScreenUsable(plugin.screen);
    BuildAveragingTable(plugin.weave);
    plugin.weaveRow = WeaveRowFor(simd);
    return kInitializeResult;
}

// A set command, with the speck sprite's data from `askSprite`.
template <typename AskSprite>
int32_t Apply(Plugin& plugin, const char* text, AskSprite askSprite) {
    if (plugin.busy) return kMessageResult;
    const std::optional<SetCommand> command = ReadSetCommand(text);
    if (!command) return kMessageResult;
    const BusyWhile busy(plugin);
    plugin.weaveLevel = static_cast<int32_t>(static_cast<uint32_t>(command->weave) + 1u);
    BuildGrainTable(plugin.weave, plugin.random, command->grain);
    SetFlickerWave(plugin.weave, command->flicker);
    BuildCountTable(plugin.scratchCounts, command->scratchesTimes100);
    BuildCountTable(plugin.speckCounts, command->specksTimes100);
    LoadSpeckSprite(plugin.speckSprite, command->sprite, askSprite(command->sprite));
    // Scratch columns are drawn below the width, so they need a usable screen;
    // without one the effect never runs and the scratches never show.
    if (plugin.screenUsable) {
        UpdateScratchCount(plugin.scratches, plugin.scratchCounts, plugin.random, plugin.screen);
    }
    return kMessageResult;
}

// The random draws and state changes of one frame of a running effect,
// kept in `plan`.
void PlanPasses(Plugin& plugin, uint32_t ticks, FramePlan& plan) {
    plan.newFrame = BeginFrame(plugin.clock, plugin.random, ticks);
    plan.shifts = PlanWeave(plugin.random, plugin.weaveLevel, plugin.screen, plan.rowGrain);
    plan.specks = PlaceSpecks(plugin.edges, plugin.speckSprite, plugin.speckCounts, plugin.random, plugin.screen);
    DrawScratches(plugin.scratches, plugin.scratchCounts, plugin.random, plugin.screen, plan.newFrame,
                  &plan.scratches);
    plan.running = true;
    FrameOffsetTable(plugin.weave, plugin.clock.frameCounter, plan.offset);
    plan.speckSprite = plugin.speckSprite.sprite;
    plan.scratchWidth = plugin.scratchWidth;
}

}  // namespace

uint32_t SeedFromAddress(uintptr_t address) {
    const uint32_t seed = static_cast<uint32_t>(address);
    return SeedStandsStill(seed) ? kStandInSeed : seed;
}

bool EffectRunning(const Plugin& plugin) { return plugin.screenUsable && plugin.weaveLevel > 0; }

int32_t PluginInitialize(Plugin& plugin, const char* text, uint32_t seed, const HostServices& host,
                         SimdLevel simd) {
    return Start(plugin, text, seed, simd, [&plugin, &host] {
        plugin.host = host;
        plugin.host.getWindowSize = nullptr;  // asked once, not kept
        ScreenGeometry screen;
        if (host.getWindowSize != nullptr) host.getWindowSize(&screen.width, &screen.height);
        return screen;
    });
}

int32_t PluginInitialize(Plugin& plugin, const char* text, uint32_t seed, ScreenGeometry screen,
                         SimdLevel simd) {
    return Start(plugin, text, seed, simd, [screen] { return screen; });
}

int32_t PluginMessage(Plugin& plugin, const char* text) {
    return Apply(plugin, text, [&plugin](int32_t sprite) {
        SpriteData reported;
        if (plugin.host.getSpriteData != nullptr) {
            plugin.host.getSpriteData(sprite, &reported.width, &reported.height, &reported.cells);
        }
        return reported;
    });
}

int32_t PluginMessage(Plugin& plugin, const char* text, const SpriteData& everySprite) {
    return Apply(plugin, text, [&everySprite](int32_t) { return everySprite; });
}

int32_t PluginTimer(Plugin& plugin) {
    CountTick(plugin.clock);
    return kTimerResult;
}

void PluginDraw(Plugin& plugin, uint8_t* picture) {
    if (plugin.busy) return;
    const BusyWhile busy(plugin);
    const uint32_t ticks = TakeTicks(plugin.clock);
    if (!EffectRunning(plugin) || picture == nullptr) return;
    // Planned, then painted in place with each speck drawn by the host
    // between the weave and the scratches.
    PlanPasses(plugin, ticks, plugin.plan);
    const auto renderSpeck = [](void* context, int32_t sprite, const SpeckPlacement& speck) {
        const RenderSpriteFn render = static_cast<const Plugin*>(context)->host.renderSprite;
        if (render != nullptr) render(sprite, speck.cell, speck.x, speck.y, kSpeckOpacity);
    };
    PaintPlanInPlace(plugin.plan, plugin.weave, plugin.screen, picture, plugin.weaveRow, renderSpeck, &plugin);
}

void PluginPlanFrame(Plugin& plugin, FramePlan& plan) {
    plan = FramePlan{};
    if (plugin.busy) return;
    const BusyWhile busy(plugin);
    const uint32_t ticks = TakeTicks(plugin.clock);
    if (EffectRunning(plugin)) PlanPasses(plugin, ticks, plan);
}

RunningState SaveRunningState(const Plugin& plugin) {
    return {plugin.random, plugin.clock.frameCounter, plugin.scratches};
}

void RestoreRunningState(Plugin& plugin, const RunningState& state) {
    plugin.random = state.random;
    plugin.clock.frameCounter = state.frameCounter;
    plugin.scratches = state.scratches;
}

}  // namespace nitrate
