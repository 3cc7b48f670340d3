/*
 * Drives the plug-in through its four entry points, Initialize, Message, Timer and Draw, against a
 * fake host that reports a screen and a sprite and records what it is asked for. A session
 * initializes first, then sends a set command, and only then ticks and draws, because the effect
 * is off until a command arrives and a Draw while it is off throws waiting ticks away. Timer just
 * adds to a count; Draw takes the whole count, makes at most one new frame from it and paints the
 * picture in place. The recorded host calls are shared state that tests reset or clear before
 * relying on them.
 */
#include "shell/plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/guarded_buffer.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/settings_table.h"

namespace nitrate {
namespace {

using testing::CurrentHost;
using testing::GuardedBuffer;
using testing::StartPlugin;
using testing::TestPicture;

TEST(Initialize, ReadsTheStartNumberAndLearnsTheScreen) {
    auto plugin = StartPlugin(640, 480, 5, "1");
    EXPECT_EQ(plugin->clock.everyDraw, 1);
    EXPECT_EQ(plugin->screen.width, 640);
    EXPECT_EQ(plugin->screen.height, 480);
    EXPECT_TRUE(plugin->screenUsable);
    EXPECT_FALSE(EffectRunning(*plugin)) << "off until the first set command";
    EXPECT_EQ(plugin->random.state, 5u);
    EXPECT_EQ(plugin->random.frameStart, 5u);
    Plugin second;
    // A null start string is accepted and leaves the every-draw mode off, just as "0" does.
    EXPECT_EQ(PluginInitialize(second, nullptr, 5, testing::FakeHostServices(), SimdLevel::Reference),
              kInitializeResult);
    EXPECT_EQ(second.clock.everyDraw, 0);
    EXPECT_EQ(PluginTimer(second), kTimerResult);
}

TEST(Initialize, AgainOntoASmallerScreenForgetsTheWiderScreensScratches) {
    auto plugin = StartPlugin(640, 480, 31);
    // The fourth number of the command asks for scratches and the fifth for specks, so this
    // session has scratches alone.
    PluginMessage(*plugin, "s,0,0,0,800,0,0");
    auto wide = TestPicture(640, 480);
    for (int frame = 0; frame < 5; ++frame) {
        PluginTimer(*plugin);
        PluginDraw(*plugin, wide.data());
    }
    int32_t widest = 0;
    for (const ScratchSlot& slot : plugin->scratches.slot) {
        // An age of 0 marks a free slot, whose column does not count.
        if (slot.age != 0) widest = std::max(widest, slot.column);
    }
    // Without a scratch at column 8 or beyond, the rest of the test would pass even if Initialize
    // forgot nothing.
    ASSERT_GE(widest, 8) << "a scratch in flight beyond the smaller screen";

    // The host has to report the new size before Initialize asks for it. Any scratch kept from the
    // wide screen would then lie outside the 8-pixel rows of the guarded picture.
    testing::ResetHost(8, 6);
    PluginInitialize(*plugin, "", 31, testing::FakeHostServices(), SimdLevel::Reference);
    for (const ScratchSlot& slot : plugin->scratches.slot) EXPECT_EQ(slot.age, 0);
    PluginMessage(*plugin, "s,0,0,0,800,0,0");
    GuardedBuffer small(8 * 6 * 3);
    for (int frame = 0; frame < 20; ++frame) {
        std::fill_n(small.data(), small.size(), 100);
        PluginTimer(*plugin);
        PluginDraw(*plugin, small.data());
    }
    for (const ScratchSlot& slot : plugin->scratches.slot) EXPECT_LT(slot.column, 8);
}

TEST(Initialize, ScreensTooLargeForThisBuildsPointersStayOff) {
    // 3 x 32641 x 21930 bytes fit in a 32-bit ptrdiff_t, one more row does not.
    for (const auto& [height, fitsEverywhere] : {std::pair{21930, true}, std::pair{21931, false}}) {
        auto plugin = StartPlugin(32641, height);
        const bool wideAddresses = sizeof(void*) > 4;
        EXPECT_EQ(plugin->screenUsable, fitsEverywhere || wideAddresses) << height;
    }
}

// Two seeds are replaced: 0, and the state whose next step is 0. Their neighbours 1 and
// kStateBeforeZero + 1 pass unchanged, which shows that nothing more is caught.
TEST(Initialize, SeedsThatFreezeTheGeneratorAreReplaced) {
    const struct {
        uintptr_t address;
        uint32_t seed;
    } cases[] = {{0, kStandInSeed},
                 {kStateBeforeZero, kStandInSeed},
                 {1, 1},
                 {0xBFFFF37Cu, 0xBFFFF37Cu},
                 {kStateBeforeZero + 1, kStateBeforeZero + 1}};
    for (auto c : cases) EXPECT_EQ(SeedFromAddress(c.address), c.seed) << c.address;
    // Outside a template the branch not taken is still compiled, so the shifts are done in 64 bits
    // and then cast, which stays valid where uintptr_t has 32 bits.
    if constexpr (sizeof(uintptr_t) > 4) {
        // Only the low 32 bits count.
        EXPECT_EQ(SeedFromAddress(static_cast<uintptr_t>(0x7FFDull << 32)), kStandInSeed);
        EXPECT_EQ(SeedFromAddress(static_cast<uintptr_t>((0x7FFDull << 32) | kStateBeforeZero)), kStandInSeed);
    }
    EXPECT_EQ(NextState(kStateBeforeZero), 0u);
    EXPECT_NE(NextState(kStandInSeed), 0u);
}

// Four threads of 20000 ticks make 80000. No Draw runs to take any of them, so a smaller count can
// only mean that two increments collided.
TEST(FrameClock, TicksFromOtherThreadsAreAllCounted) {
    auto plugin = StartPlugin(64, 48);
    std::vector<std::thread> timers;
    for (int t = 0; t < 4; ++t) {
        timers.emplace_back([&plugin] {
            for (int i = 0; i < 20000; ++i) PluginTimer(*plugin);
        });
    }
    for (std::thread& timer : timers) timer.join();
    EXPECT_EQ(plugin->clock.pendingTicks, 80000u);
}

// A host whose RenderSprite ticks the plug-in, as a host that runs its timer
// inside its drawing might.
Plugin* gTicked = nullptr;
// The callback is given no plug-in, so it finds it through gTicked, which must be set before any
// sprite is drawn.
void NITRATE_HOST_CALL TickingRenderSprite(int32_t, int32_t, int32_t, int32_t, int32_t) { PluginTimer(*gTicked); }
void NITRATE_HOST_CALL OneCellSprite(int32_t, int32_t* width, int32_t* height, int32_t* cells) {
    *width = 4;
    *height = 4;
    *cells = 1;
}

TEST(FrameClock, ATickFromAHostCallbackDuringADrawCountsForTheNextDraw) {
    testing::ResetHost(64, 48);
    HostServices host = testing::FakeHostServices();
    host.renderSprite = TickingRenderSprite;
    host.getSpriteData = OneCellSprite;
    Plugin plugin;
    gTicked = &plugin;
    // The start string "0" keeps the every-draw mode off, so ticks alone can make a new frame.
    PluginInitialize(plugin, "0", 77, host, SimdLevel::Reference);
    PluginMessage(plugin, "s,1,0,0,0,800,0");  // specks on every frame
    auto picture = TestPicture(64, 48);
    PluginTimer(plugin);
    // Draw takes the tick from above and then draws specks, whose callbacks add new ticks. Had
    // Draw cleared the count after painting, those would be lost and the second Draw would repeat
    // the first frame.
    PluginDraw(plugin, picture.data());
    EXPECT_EQ(plugin.clock.frameCounter, 1);
    EXPECT_GT(plugin.clock.pendingTicks.load(), 0u) << "the ticks of the specks' drawing wait for the next Draw";
    PluginDraw(plugin, picture.data());
    EXPECT_EQ(plugin.clock.frameCounter, 2) << "a new frame, with no Timer call between the Draws";
    // The plug-in is a local variable, so the pointer would dangle after the test.
    gTicked = nullptr;
}

TEST(FrameClock, ATickFromAnotherThreadWhileADrawRunsIsNotLost) {
    auto plugin = StartPlugin(320, 200);
    PluginMessage(*plugin, "s,3,2,1,100,0,5");
    auto picture = TestPicture(320, 200);
    std::atomic<int> draws{0};
    std::atomic<bool> done{false};
    constexpr int kTicks = 300;
    // Each tick, then two whole Draws after it before the next: every tick
    // must make a new frame of its own, whenever during a Draw it came.
    std::thread timer([&] {
        for (int i = 0; i < kTicks; ++i) {
            // The count is read before the tick. Of the two Draws that finish afterwards, the
            // first may have begun before the tick came, but the second began after it and must
            // see it. With seen = 7 and a tick in the middle of the eighth Draw, the ninth picks
            // it up at the latest. No two ticks can therefore merge into one frame, and the final
            // counter must equal kTicks exactly.
            const int seen = draws.load();
            PluginTimer(*plugin);
            while (draws.load() < seen + 2) std::this_thread::yield();
        }
        done = true;
    });
    while (!done) {
        PluginDraw(*plugin, picture.data());
        ++draws;
    }
    timer.join();
    // The last tick already had its two Draws, so this one finds none waiting and must not add a
    // frame.
    PluginDraw(*plugin, picture.data());
    EXPECT_EQ(plugin->clock.frameCounter, kTicks);
}

TEST(FrameClock, SeveralTicksMakeOneNewFrameAndNoTickRepeatsIt) {
    auto plugin = StartPlugin(64, 48);
    PluginMessage(*plugin, "s,3,2,1,100,150,5");
    auto picture = TestPicture(64, 48);
    for (int i = 0; i < 3; ++i) PluginTimer(*plugin);
    PluginDraw(*plugin, picture.data());
    EXPECT_EQ(plugin->clock.frameCounter, 1);
    EXPECT_EQ(plugin->clock.pendingTicks, 0u);
    // The generator's state after a new frame. A repeat has to end in the same state, or the
    // frames after it would depend on how often the host redraws.
    const uint32_t after = plugin->random.state;
    PluginDraw(*plugin, picture.data());
    EXPECT_EQ(plugin->clock.frameCounter, 1);
    EXPECT_EQ(plugin->random.state, after) << "a repeated frame makes the same draws";
}

TEST(FrameClock, EveryDrawModeMakesEachDrawANewFrame) {
    // A start number other than 0 turns the mode on, and no Timer call follows: the five Draws
    // alone must give five frames.
    auto plugin = StartPlugin(64, 48, 9, "7");
    PluginMessage(*plugin, "s,1,0,0,0,0,0");
    auto picture = TestPicture(64, 48);
    for (int i = 0; i < 5; ++i) PluginDraw(*plugin, picture.data());
    EXPECT_EQ(plugin->clock.frameCounter, 5);
}

TEST(FrameClock, TicksWhileOffAreDropped) {
    auto plugin = StartPlugin(64, 48);
    PluginTimer(*plugin);
    auto picture = TestPicture(64, 48);
    const auto before = picture;
    // With the effect off, Draw leaves the picture alone but still empties the tick count.
    // Otherwise the old tick would make a frame as soon as a command switched the effect on.
    PluginDraw(*plugin, picture.data());
    EXPECT_EQ(picture, before);
    PluginMessage(*plugin, "s,2,3,0,0,0,0");
    PluginDraw(*plugin, picture.data());
    EXPECT_EQ(plugin->clock.frameCounter, 0) << "the tick before the command is gone";
}

TEST(Draw, IdentitySettingsLeaveThePictureAlone) {
    auto plugin = StartPlugin(31, 17);
    PluginMessage(*plugin, "s,0,0,0,0,0,0");
    auto picture = TestPicture(31, 17);
    const auto before = picture;
    for (int i = 0; i < 4; ++i) {
        PluginTimer(*plugin);
        PluginDraw(*plugin, picture.data());
    }
    EXPECT_EQ(picture, before);
    EXPECT_TRUE(CurrentHost().draws.empty());
}

TEST(Draw, RepeatedFramesGiveTheSamePictureAndSprites) {
    // A new frame moves scratches after painting them, so the first repeat may
    // differ from the new frame in its scratches; the repeats after it never do.
    auto plugin = StartPlugin(80, 60);
    PluginMessage(*plugin, "s,3,4,2,300,400,2");
    const auto input = TestPicture(80, 60, 1);
    for (int frame = 0; frame < 30; ++frame) {
        PluginTimer(*plugin);
        // Draw paints in place, so each Draw has to start from a fresh copy of the input for its
        // result to be comparable.
        auto fresh = input;
        // Cleared before each Draw so that the record holds the sprites of that one Draw. They
        // must agree from the first repeat on, while the pictures are compared between the repeats
        // only.
        CurrentHost().draws.clear();
        PluginDraw(*plugin, fresh.data());
        const auto newSprites = CurrentHost().draws;
        std::vector<uint8_t> repeats[2];
        for (auto& repeat : repeats) {
            repeat = input;
            CurrentHost().draws.clear();
            PluginDraw(*plugin, repeat.data());
            EXPECT_EQ(CurrentHost().draws, newSprites);
        }
        EXPECT_EQ(repeats[0], repeats[1]);
    }
}

TEST(Draw, LongRandomSessionsKeepEveryInvariant) {
    // Settings of every shape, ticks and redraws in random order, on pictures
    // against guard pages: nothing outside the picture is touched, the host is
    // only asked for valid cells at places near the screen, and the scratch
    // count always matches the slots in use.
    const auto& commands = testing::kSessionCommands;
    const int32_t sizes[][2] = {{6, 6}, {7, 13}, {33, 9}, {257, 31}};
    uint32_t dice = 1;
    // Returns 0 to n - 1 and keeps the state in `dice`. The xor means that a state of 0 is stepped
    // from 0x9E3779B9 and not from 0.
    auto roll = [&dice](uint32_t n) { return (dice = NextState(dice ^ 0x9E3779B9u)) % n; };
    for (const auto& size : sizes) {
        for (bool everyDraw : {false, true}) {
            auto plugin = StartPlugin(size[0], size[1], 1000 + dice, everyDraw ? "1" : "0");
            // The check on cell numbers at the end relies on this count.
            CurrentHost().spriteCells = 3;
            const size_t bytes = static_cast<size_t>(size[0]) * size[1] * 3;
            // The plug-in is not restarted between the two placements, so the second 400 steps go
            // on with the scratches and settings of the first.
            for (auto flush : {GuardedBuffer::Flush::AgainstEnd, GuardedBuffer::Flush::AgainstStart}) {
                GuardedBuffer picture(bytes, flush);
                for (int step = 0; step < 400; ++step) {
                    // A quarter of the steps send a command, a quarter tick and half draw, so
                    // Draws both with and without a waiting tick occur.
                    switch (roll(4)) {
                        case 0:
                            PluginMessage(*plugin, commands[roll(std::size(commands))]);
                            break;
                        case 1:
                            PluginTimer(*plugin);
                            break;
                        default:
                            for (size_t i = 0; i < bytes; ++i) picture.data()[i] = static_cast<uint8_t>(roll(256));
                            PluginDraw(*plugin, picture.data());
                    }
                    int inUse = 0;
                    for (const ScratchSlot& slot : plugin->scratches.slot) inUse += slot.age != 0;
                    // Checked after every step, commands included, so a command that changes the
                    // target has to fill or free slots at once and not at the next Draw.
                    ASSERT_EQ(inUse, plugin->scratches.target);
                }
            }
            for (const auto& draw : CurrentHost().draws) {
                ASSERT_EQ(draw.opacity, 192);
                ASSERT_GE(draw.cell, 0);
                ASSERT_LT(draw.cell, 3);
                // Sprites may start up to 8 left of and 5 above the screen. Across, the limit is
                // width plus height and not the width alone: on 257 x 31, x runs from -8 to 280
                // and y from -5 to 26.
                ASSERT_GE(draw.x + 8, 0);
                ASSERT_LE(draw.x + 8, size[0] + size[1]);
                ASSERT_GE(draw.y + 5, 0);
                ASSERT_LE(draw.y + 5, size[1]);
            }
        }
    }
}

struct UnusableScreen {
    int32_t width, height;
};

class UnusableScreens : public ::testing::TestWithParam<UnusableScreen> {};

TEST_P(UnusableScreens, KeepTheEffectOff) {
    auto plugin = StartPlugin(GetParam().width, GetParam().height);
    PluginMessage(*plugin, "s,3,2,1,800,800,5");
    EXPECT_FALSE(EffectRunning(*plugin));
    EXPECT_EQ(CurrentHost().requests.size(), 1u) << "the sprite is still asked for";
    // The buffer has nothing to do with the reported size, so a Draw that trusted that size would
    // change the 77s or run off the end.
    GuardedBuffer picture(64);
    std::fill_n(picture.data(), 64, 77);
    PluginTimer(*plugin);
    PluginDraw(*plugin, picture.data());
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(picture.data()[i], 77);
    EXPECT_TRUE(CurrentHost().draws.empty());
    EXPECT_EQ(plugin->clock.pendingTicks, 0u);
}

// Covers zero and negative sides, 5 as one less than the smallest side of the random sessions, and
// 32642 as one more than the width accepted in the pointer test. The INT32_MAX pair would overflow
// a 32-bit product, so the sides have to be judged before they are multiplied.
INSTANTIATE_TEST_SUITE_P(Sizes, UnusableScreens,
                         ::testing::Values(UnusableScreen{0, 0}, UnusableScreen{-640, 480},
                                           UnusableScreen{640, -1}, UnusableScreen{5, 480},
                                           UnusableScreen{640, 5}, UnusableScreen{32642, 100},
                                           UnusableScreen{100, 40000},
                                           UnusableScreen{INT32_MAX, INT32_MAX},
                                           UnusableScreen{INT32_MIN, 6}));

// The tick is used up without making a frame, and the generator does not move, so the session goes
// on as if that tick had never come.
TEST(Draw, NullPictureChangesNothingButClearsTicks) {
    auto plugin = StartPlugin(64, 48);
    PluginMessage(*plugin, "s,3,2,1,100,150,5");
    const uint32_t state = plugin->random.state;
    PluginTimer(*plugin);
    PluginDraw(*plugin, nullptr);
    EXPECT_EQ(plugin->clock.pendingTicks, 0u);
    EXPECT_EQ(plugin->clock.frameCounter, 0);
    EXPECT_EQ(plugin->random.state, state);
    EXPECT_TRUE(CurrentHost().draws.empty());
}

TEST(Draw, WithoutHostFunctionsNothingIsCalledAndTheEffectStaysOff) {
    Plugin plugin;
    // All host functions are null here. Without one to ask for the size no screen is known, and so
    // the command cannot start the effect.
    PluginInitialize(plugin, "", 3, HostServices{}, SimdLevel::Reference);
    PluginMessage(plugin, "s,3,2,1,100,150,5");
    EXPECT_FALSE(EffectRunning(plugin));

    // Size known but no sprite functions: the effect runs without specks.
    testing::ResetHost(64, 48);
    HostServices sizeOnly;
    sizeOnly.getWindowSize = testing::FakeHostServices().getWindowSize;
    PluginInitialize(plugin, "", 3, sizeOnly, SimdLevel::Reference);
    PluginMessage(plugin, "s,3,2,1,100,800,5");
    EXPECT_TRUE(EffectRunning(plugin));
    // Zero cells stands for having no sprite. The command asks for specks at 800, and still the
    // host must see neither a request nor a draw.
    EXPECT_EQ(plugin.speckSprite.cells, 0);
    auto picture = TestPicture(64, 48);
    PluginTimer(plugin);
    PluginDraw(plugin, picture.data());
    EXPECT_TRUE(CurrentHost().draws.empty());
    EXPECT_TRUE(CurrentHost().requests.empty());
}

// A host that calls back into the plug-in from each of its callbacks.
Plugin* gReentered = nullptr;
// The nested Draws get a picture of their own, so anything they paint shows up there and does not
// mix with the outer picture.
std::vector<uint8_t>* gReenteredPicture = nullptr;
int gReentries = 0;

// Each nested call would do visible harm if it took effect: a new seed, a host without functions,
// other settings, an extra painting. The calls must still return their usual results.
void ReenterEverything() {
    ++gReentries;
    EXPECT_EQ(PluginInitialize(*gReentered, "1", 9, HostServices{}, SimdLevel::Reference), kInitializeResult);
    EXPECT_EQ(PluginMessage(*gReentered, "s,40,99,99,800,800,1"), kMessageResult);
    PluginDraw(*gReentered, gReenteredPicture->data());
}

void NITRATE_HOST_CALL ReenteringWindowSize(int32_t* width, int32_t* height) {
    // Calls back in before the size is filled in, so the nested Initialize arrives while the outer
    // one is still waiting for its answer.
    ReenterEverything();
    *width = 64;
    *height = 48;
}
void NITRATE_HOST_CALL ReenteringSpriteData(int32_t, int32_t* width, int32_t* height, int32_t* cells) {
    ReenterEverything();
    *width = 16;
    *height = 10;
    *cells = 4;
}
void NITRATE_HOST_CALL ReenteringRenderSprite(int32_t, int32_t, int32_t, int32_t, int32_t) {
    ReenterEverything();
}

TEST(Plugin, CallsFromInsideHostCallbacksChangeNothing) {
    // The same session on a well-behaved host and on one that calls back in.
    auto quiet = StartPlugin(64, 48, 77);
    // Gives the quiet host the sprite width that ReenteringSpriteData reports, so that the two
    // sessions differ only in the calls coming back in.
    CurrentHost().spriteWidth = 16;
    auto reentered = std::make_unique<Plugin>();
    std::vector<uint8_t> scratchPicture(64 * 48 * 3, 0);
    // Both globals must be set before Initialize, which asks for the window size and so already
    // runs a callback that uses them.
    gReentered = reentered.get();
    gReenteredPicture = &scratchPicture;
    // The seed 77 is the same as the quiet plug-in's, without which the pictures could not be
    // compared.
    PluginInitialize(*reentered, "", 77, {ReenteringSpriteData, ReenteringRenderSprite, ReenteringWindowSize},
                     SimdLevel::Reference);
    for (Plugin* plugin : {quiet.get(), reentered.get()}) PluginMessage(*plugin, "s,3,2,1,100,800,5");
    for (int frame = 0; frame < 10; ++frame) {
        auto expected = TestPicture(64, 48, static_cast<uint32_t>(frame));
        auto picture = expected;
        PluginTimer(*quiet);
        PluginTimer(*reentered);
        PluginDraw(*quiet, expected.data());
        PluginDraw(*reentered, picture.data());
        ASSERT_EQ(picture, expected) << "frame " << frame;
    }
    // Shows that the callbacks really ran; without them the two sessions would match trivially.
    EXPECT_GT(gReentries, 10);
    EXPECT_EQ(scratchPicture, std::vector<uint8_t>(64 * 48 * 3, 0));
}

}  // namespace
}  // namespace nitrate
