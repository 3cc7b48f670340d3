// Turns its input into a host (screen size, sprite data, which host functions
// exist, whether they call back into the plug-in), the seed and weave row,
// and a sequence of calls: set command texts of any bytes, ticks and Draws
// of pictures flush against protected pages. Checks the fixed results, that
// the host is only asked for valid cells, that a tick from a callback during
// a Draw counts for the next one, and that nothing outside the picture
// changes; with the effect off, nothing at all.
//
// Most screens are small, so an input runs in well under a millisecond;
// extreme sides and pictures above a million pixels come now and then.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"
#include "tests/support/guarded_buffer.h"

namespace {

using nitrate::HostServices;
using nitrate::Plugin;

struct FuzzHost {
    int32_t width, height;
    int32_t spriteWidth, spriteHeight, spriteCells;
    bool fillSpriteData;
    int32_t cellsReported;  // what the last GetSpriteData told the plug-in
    bool reenters;          // each callback calls into the plug-in again
    uint32_t ticksInCallbacks;  // Timers the callbacks made
};
FuzzHost gHost;
Plugin* gPlugin = nullptr;
uint8_t* gPicture = nullptr;

void Fail(const char* what);

void Reenter() {
    if (!gHost.reenters || gPlugin == nullptr) return;
    if (nitrate::PluginInitialize(*gPlugin, "1", 5, HostServices{}, nitrate::SimdLevel::Reference) != 256 ||
        nitrate::PluginMessage(*gPlugin, "s,99,99,99,800,800,1") != 0 || nitrate::PluginTimer(*gPlugin) != 1) {
        Fail("an entry point called from a callback gave the wrong result");
    }
    ++gHost.ticksInCallbacks;
    nitrate::PluginDraw(*gPlugin, gPicture);
}

void Fail(const char* what) {
    std::fprintf(stderr, "entry point check failed: %s\n", what);
    std::abort();
}

void NITRATE_HOST_CALL WindowSize(int32_t* width, int32_t* height) {
    Reenter();
    *width = gHost.width;
    *height = gHost.height;
}

void NITRATE_HOST_CALL SpriteData(int32_t, int32_t* width, int32_t* height, int32_t* cells) {
    Reenter();
    gHost.cellsReported = gHost.fillSpriteData ? gHost.spriteCells : 0;
    if (!gHost.fillSpriteData) return;
    *width = gHost.spriteWidth;
    *height = gHost.spriteHeight;
    *cells = gHost.spriteCells;
}

void NITRATE_HOST_CALL RenderSprite(int32_t, int32_t cell, int32_t, int32_t, int32_t opacity) {
    Reenter();
    if (cell < 0 || cell >= gHost.cellsReported) Fail("RenderSprite with a cell the sprite lacks");
    if (opacity != 192) Fail("RenderSprite opacity is not 192");
}

int32_t PickSide(FuzzedDataProvider& input) {
    static constexpr int32_t kSides[] = {0, -1, 1, 5, 6, 7, 8, 13, 31, 64, 255, 256, 257, 640,
                                         32641, 32642, 100000, INT32_MAX, INT32_MIN};
    switch (input.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: return input.PickValueInArray(kSides);
        case 1: return input.ConsumeIntegralInRange<int32_t>(65, 1500);
        default: return input.ConsumeIntegralInRange<int32_t>(-8, 64);
    }
}

// Any weave row this CPU runs, not only the one it would pick.
nitrate::SimdLevel PickSimdLevel(FuzzedDataProvider& input) {
    std::vector<nitrate::SimdLevel> levels;
    for (const nitrate::SimdLevel level : nitrate::kSimdLevels) {
        if (nitrate::CpuSupports(level)) levels.push_back(level);
    }
    return levels[input.ConsumeIntegralInRange<size_t>(0, levels.size() - 1)];
}

int32_t PickHostile(FuzzedDataProvider& input) {
    static constexpr int32_t kValues[] = {0, 1, -1, 2, 16, 255, INT32_MAX, INT32_MIN, 1 << 30};
    if (input.ConsumeBool()) return input.PickValueInArray(kValues);
    return input.ConsumeIntegral<int32_t>();
}

// The picture's own loops stay out of the coverage: they would cost more
// than the plug-in's passes and tell the fuzzer nothing.
// The pattern repeats every 256 bytes, so the first 256 are copied onwards.
__attribute__((no_sanitize("coverage"), noinline)) void FillPicture(uint8_t* picture, size_t bytes, uint8_t fill) {
    size_t done = std::min<size_t>(bytes, 256);
    for (size_t i = 0; i < done; ++i) picture[i] = static_cast<uint8_t>(fill + i * 7);
    while (done < bytes) {
        const size_t copied = std::min(done, bytes - done);
        std::memcpy(picture + done, picture, copied);
        done += copied;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    gHost = {PickSide(input), PickSide(input), PickHostile(input), PickHostile(input),
             PickHostile(input), input.ConsumeBool(), 0, input.ConsumeBool(), 0};
    const uint8_t present = input.ConsumeIntegral<uint8_t>();
    HostServices host;
    if (present & 1) host.getSpriteData = SpriteData;
    if (present & 2) host.renderSprite = RenderSprite;
    if (present & 4) host.getWindowSize = WindowSize;

    auto plugin = std::make_unique<Plugin>();
    gPlugin = plugin.get();
    gPicture = nullptr;
    const std::string startText = input.ConsumeRandomLengthString(16);
    const uint32_t seed = input.ConsumeIntegral<uint32_t>();
    const nitrate::SimdLevel simd = PickSimdLevel(input);
    if (nitrate::PluginInitialize(*plugin, input.ConsumeBool() ? nullptr : startText.c_str(), seed, host,
                                  simd) != 256) {
        Fail("Initialize did not return 256");
    }

    // Pictures the host would really hand over: the full screen when the
    // screen is usable and not too large to fuzz, a small one otherwise.
    const int64_t pixels = int64_t{gHost.width} * gHost.height;
    const bool screenDrawn = plugin->screenUsable && pixels <= 1500 * 1500;
    const size_t bytes = screenDrawn ? static_cast<size_t>(pixels) * 3 : 96;
    const bool againstEnd = input.ConsumeBool();
    nitrate::testing::GuardedBuffer picture(bytes, againstEnd ? nitrate::testing::GuardedBuffer::Flush::AgainstEnd
                                                              : nitrate::testing::GuardedBuffer::Flush::AgainstStart);
    std::vector<uint8_t> before(bytes);
    gPicture = picture.data();

    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 4)) {
            case 0: {
                const std::string text = input.ConsumeRandomLengthString(64);
                if (nitrate::PluginMessage(*plugin, text.c_str()) != 0) Fail("Message did not return 0");
                break;
            }
            case 1: {
                // A well-formed set command with hostile values.
                std::string text = "s,";
                for (int value = 0; value < 6; ++value) {
                    text += std::to_string(value == 0 ? input.ConsumeIntegralInRange<int32_t>(-2, 40)
                                                      : PickHostile(input)) + ",";
                }
                nitrate::PluginMessage(*plugin, text.c_str());
                break;
            }
            case 2:
                if (nitrate::PluginTimer(*plugin) != 1) Fail("Timer did not return 1");
                break;
            case 3:
                gHost.ticksInCallbacks = 0;
                nitrate::PluginDraw(*plugin, nullptr);
                if (plugin->clock.pendingTicks != gHost.ticksInCallbacks) Fail("Draw kept the pending ticks");
                break;
            default: {
                const uint8_t fill = input.ConsumeIntegral<uint8_t>();
                FillPicture(picture.data(), bytes, fill);
                std::memcpy(before.data(), picture.data(), bytes);
                const bool running = nitrate::EffectRunning(*plugin);
                if (running && !screenDrawn) {
                    if (!plugin->screenUsable) Fail("the effect runs on a screen it does not support");
                    break;  // a usable screen too large to hand over here
                }
                gHost.ticksInCallbacks = 0;
                nitrate::PluginDraw(*plugin, picture.data());
                if (plugin->clock.pendingTicks != gHost.ticksInCallbacks) {
                    Fail("a Draw did not keep just the ticks that came while it ran");
                }
                if (!running && std::memcmp(before.data(), picture.data(), bytes) != 0) {
                    Fail("Draw changed the picture with the effect off");
                }
            }
        }
    }
    gPlugin = nullptr;
    return 0;
}
