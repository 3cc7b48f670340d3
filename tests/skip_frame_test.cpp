// A frame skipped without a picture leaves the effect exactly where drawing
// it would: the random state, the frame count and the scratches.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/plugin.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/settings_table.h"

namespace nitrate {
namespace {

using testing::CurrentHost;
using testing::StartPlugin;
using testing::TestPicture;

void ExpectSameState(const Plugin& drawn, const Plugin& skipped, const char* command, int frame) {
    const RunningState a = SaveRunningState(drawn), b = SaveRunningState(skipped);
    ASSERT_EQ(a.random.state, b.random.state) << command << " frame " << frame;
    ASSERT_EQ(a.random.frameStart, b.random.frameStart) << command << " frame " << frame;
    ASSERT_EQ(a.frameCounter, b.frameCounter) << command << " frame " << frame;
    ASSERT_EQ(std::memcmp(&a.scratches, &b.scratches, sizeof a.scratches), 0) << command << " frame " << frame;
}

TEST(SkipFrame, MakesTheDrawsOfADrawnFrameForEverySettingAndSize) {
    const int32_t sizes[][2] = {{6, 6}, {7, 13}, {64, 48}, {257, 31}, {640, 480}};
    for (const auto& size : sizes) {
        for (const char* start : {"0", "1"}) {
            for (const char* command : testing::kSessionCommands) {
                auto drawn = StartPlugin(size[0], size[1], 777, start);
                auto skipped = StartPlugin(size[0], size[1], 777, start);
                auto picture = TestPicture(size[0], size[1]);
                for (Plugin* plugin : {drawn.get(), skipped.get()}) PluginMessage(*plugin, command);
                for (int frame = 0; frame < 6; ++frame) {
                    if (frame == 3) {
                        // A change half way acts on both alike.
                        for (Plugin* plugin : {drawn.get(), skipped.get()}) PluginMessage(*plugin, "s,5,3,2,400,300,1");
                    }
                    PluginTimer(*drawn);
                    PluginDraw(*drawn, picture.data());
                    PluginSkipFrame(*skipped);
                    ExpectSameState(*drawn, *skipped, command, frame);
                }
                // The next frame, drawn on both, is the same to the byte and
                // asks the host for the same specks.
                auto first = TestPicture(size[0], size[1], 1), second = first;
                CurrentHost().draws.clear();
                PluginTimer(*drawn);
                PluginDraw(*drawn, first.data());
                const auto specks = CurrentHost().draws;
                CurrentHost().draws.clear();
                PluginTimer(*skipped);
                PluginDraw(*skipped, second.data());
                ASSERT_EQ(first, second) << command << " at " << size[0] << "x" << size[1];
                ASSERT_EQ(CurrentHost().draws, specks) << command;
            }
        }
    }
}

TEST(SkipFrame, IsATimerAndADrawWhileTheEffectIsOff) {
    auto drawn = StartPlugin(64, 48, 5);
    auto skipped = StartPlugin(64, 48, 5);
    auto picture = TestPicture(64, 48);
    PluginTimer(*drawn);
    PluginDraw(*drawn, picture.data());
    PluginSkipFrame(*skipped);
    EXPECT_EQ(skipped->clock.pendingTicks.load(), 0u) << "ticks are dropped as a Draw drops them";
    ExpectSameState(*drawn, *skipped, "none", 0);
}

}  // namespace
}  // namespace nitrate
