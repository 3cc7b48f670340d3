// A frame's plan, as our hosts plan it, painted in place at any level, is
// the frame the plug-in's Draw makes: the same bytes, the same specks asked
// of the host, the same state after it. And a plan painted from any drawn
// values gives the picture those values describe, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "effect/frame_plan.h"
#include "shell/plugin.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/settings_table.h"

namespace nitrate {
namespace {

using testing::CurrentHost;
using testing::SpriteDraw;
using testing::StartPlugin;
using testing::TestPicture;

// Steps the caller's state and returns the new value, so a test's rolls follow from its starting
// number alone and a failing case comes again on the next run.
uint32_t Dice(uint32_t& state) { return state = NextState(state ^ 0x5bd1e995u); }

// Stands in for the host when a plan is painted. It appends to the same list the fixture's host
// fills during PluginDraw, so both ways of drawing can be compared entry by entry. The placement
// carries no opacity, so kSpeckOpacity is filled in here.
void RecordSpeck(void*, int32_t sprite, const SpeckPlacement& speck) {
    CurrentHost().draws.push_back({sprite, speck.cell, speck.x, speck.y, kSpeckOpacity});
}

// Text for failure messages. It leaves out the offsets and the row grain, so two plans that differ
// can still read alike.
std::string Describe(const FramePlan& plan) {
    std::ostringstream text;
    text << "running " << plan.running << " new " << plan.newFrame << " shifts " << plan.shifts.rows << ","
         << plan.shifts.columns << " specks " << plan.specks.count << " scratches " << plan.scratches.count;
    for (int32_t i = 0; i < plan.scratches.count; ++i) {
        const PaintedScratch& line = plan.scratches.line[i];
        text << " [" << line.column << " " << line.wrapExcess << " " << line.drift << " " << line.kind << "]";
    }
    return text.str();
}

// Compares what the next frame depends on: random state, frame counter, scratches and the ticks
// not yet taken. The scratches are compared as raw bytes, unused slots included. A failed ASSERT
// leaves this helper but not the test that called it.
void ExpectSameState(const Plugin& a, const Plugin& b, const std::string& where) {
    const RunningState x = SaveRunningState(a), y = SaveRunningState(b);
    ASSERT_EQ(x.random.state, y.random.state) << where;
    ASSERT_EQ(x.random.frameStart, y.random.frameStart) << where;
    ASSERT_EQ(x.frameCounter, y.frameCounter) << where;
    ASSERT_EQ(std::memcmp(&x.scratches, &y.scratches, sizeof x.scratches), 0) << where;
    ASSERT_EQ(a.clock.pendingTicks.load(), b.clock.pendingTicks.load()) << where;
}

// Two plug-ins start alike and get the same messages and ticks. One draws and the other plans and
// paints, and after every frame the pixels, the specks and the state must agree, so a drift shows
// at the frame where it begins.
TEST(FramePlan, PaintedInPlaceIsTheDrawnFrameOnRandomSessions) {
    const int32_t sizes[][2] = {{6, 6}, {7, 41}, {64, 48}, {131, 17}, {320, 240}};
    uint32_t dice = 99;
    for (const auto& size : sizes) {
        for (const char* start : {"0", "1"}) {
            for (const char* command : testing::kSessionCommands) {
                // The drawing road at the reference, the plan's at the best twin.
                auto drawn = StartPlugin(size[0], size[1], 31337, start);
                auto planned = StartPlugin(size[0], size[1], 31337, start, DetectSimdLevel());
                for (Plugin* plugin : {drawn.get(), planned.get()}) PluginMessage(*plugin, command);
                auto plan = std::make_unique<FramePlan>();
                for (int frame = 0; frame < 8; ++frame) {
                    const std::string where = std::string(command) + " start " + start + " at " +
                                              std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                              " frame " + std::to_string(frame);
                    // One roll decides the whole frame. A roll of 22 gives one tick (22 % 3) and a
                    // new set command (22 % 11 is 0); 33 gives the command with no tick, a changed
                    // setting on a redraw.
                    const uint32_t roll = Dice(dice);
                    for (uint32_t tick = 0; tick < roll % 3; ++tick) {
                        for (Plugin* plugin : {drawn.get(), planned.get()}) PluginTimer(*plugin);
                    }
                    if (roll % 11 == 0) {
                        for (Plugin* plugin : {drawn.get(), planned.get()}) PluginMessage(*plugin, "s,5,3,2,400,300,1");
                    }
                    auto expected = TestPicture(size[0], size[1], roll), actual = expected;
                    // Both roads record into one shared list, so it is emptied before each, and
                    // the first road's specks are copied out before the second clearing.
                    CurrentHost().draws.clear();
                    PluginDraw(*drawn, expected.data());
                    const std::vector<SpriteDraw> specks = CurrentHost().draws;
                    CurrentHost().draws.clear();
                    PluginPlanFrame(*planned, *plan);
                    ASSERT_EQ(plan->running, EffectRunning(*planned)) << where;
                    PaintPlanInPlace(*plan, planned->weave, planned->screen, actual.data(), planned->weaveRow,
                                     RecordSpeck, nullptr);
                    ASSERT_EQ(expected, actual) << where << ": " << Describe(*plan);
                    ASSERT_EQ(CurrentHost().draws, specks) << where;
                    ExpectSameState(*drawn, *planned, where);
                }
            }
        }
    }
}

TEST(FramePlan, IsAPlainValueTheSameForTheSameState) {
    auto first = StartPlugin(64, 48, 7, "0");
    auto second = StartPlugin(64, 48, 7, "0");
    auto a = std::make_unique<FramePlan>(), b = std::make_unique<FramePlan>();
    for (Plugin* plugin : {first.get(), second.get()}) {
        PluginMessage(*plugin, "s,6,9,4,500,600,0");
        PluginTimer(*plugin);
    }
    PluginPlanFrame(*first, *a);
    PluginPlanFrame(*second, *b);
    EXPECT_TRUE(*a == *b) << Describe(*a) << " / " << Describe(*b);
    EXPECT_TRUE(a->newFrame);
    // A redraw without a tick plans the same draws, the scratches one move on.
    PluginPlanFrame(*second, *b);
    EXPECT_FALSE(b->newFrame);
    EXPECT_EQ(a->shifts, b->shifts);
    EXPECT_EQ(a->specks, b->specks);
    EXPECT_TRUE(std::equal(std::begin(a->rowGrain), std::end(a->rowGrain), std::begin(b->rowGrain)));
    ASSERT_EQ(a->scratches.count, b->scratches.count);
    ASSERT_GT(a->scratches.count, 0) << "a mean of five scratches shows some";
    EXPECT_FALSE(a->scratches == b->scratches) << "the first redraw shows each line one drift on";
}

TEST(FramePlan, IsEmptyWhileTheEffectIsOffAndPaintsNothing) {
    auto plugin = StartPlugin(64, 48, 7, "0");
    PluginMessage(*plugin, "s,-1,5,5,500,500,0");
    PluginTimer(*plugin);
    auto plan = std::make_unique<FramePlan>();
    // Set beforehand so that the comparison with an empty plan fails if planning leaves the old
    // content in place.
    plan->running = true;
    PluginPlanFrame(*plugin, *plan);
    EXPECT_TRUE(*plan == FramePlan{});
    EXPECT_EQ(plugin->clock.pendingTicks.load(), 0u) << "the ticks are taken as a Draw takes them";
    auto picture = TestPicture(64, 48), before = picture;
    PaintPlanInPlace(*plan, plugin->weave, plugin->screen, picture.data(), plugin->weaveRow, RecordSpeck, nullptr);
    EXPECT_EQ(picture, before);
}

// What a plan's weave makes of one pixel, straight from its definition.
uint8_t Averaged(int32_t sum) { return static_cast<uint8_t>(sum <= 0 ? 0 : std::min((sum + 1) / 2, 255)); }

// The plan is filled with random values instead of being made by a plug-in, which reaches shifts
// and offsets no session may give. The expected pixels are worked out one by one from the
// untouched source.
TEST(FramePlan, AnyDrawnPlanPaintsTheWeaveItDescribes) {
    uint32_t dice = 4;
    const int32_t sizes[][2] = {{6, 6}, {33, 9}, {97, 20}, {300, 7}};
    for (const auto& size : sizes) {
        const ScreenGeometry screen{size[0], size[1]};
        for (int trial = 0; trial < 12; ++trial) {
            auto plan = std::make_unique<FramePlan>();
            plan->running = true;
            for (int8_t& o : plan->offset) o = static_cast<int8_t>(Dice(dice));
            // The remainder is taken by the size plus one, so a shift can equal the full height or
            // width. Then no pixel has a partner to blend with, which is the edge case wanted
            // here.
            plan->shifts = {Dice(dice) % static_cast<uint32_t>(screen.height + 1),
                            Dice(dice) % static_cast<uint32_t>(screen.width + 1)};
            for (uint8_t& grain : plan->rowGrain) grain = static_cast<uint8_t>(Dice(dice));
            auto tables = std::make_unique<WeaveTables>();
            BuildAveragingTable(*tables);
            const auto source = TestPicture(screen.width, screen.height, Dice(dice));
            for (SimdLevel level : kSimdLevels) {
                // Levels this processor lacks are passed over, as running their instructions would
                // end the program.
                if (!CpuSupports(level)) continue;
                auto picture = source;
                PaintPlanInPlace(*plan, *tables, screen, picture.data(), WeaveRowFor(level), RecordSpeck, nullptr);
                const auto at = [&](const std::vector<uint8_t>& p, int32_t x, int32_t y, int c) {
                    return int32_t{p[(static_cast<size_t>(y) * static_cast<size_t>(screen.width) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)]};
                };
                const int32_t n = static_cast<int32_t>(plan->shifts.rows), b = static_cast<int32_t>(plan->shifts.columns);
                uint32_t grain = 0;
                for (int32_t y = 0; y < screen.height; ++y) {
                    // The last n rows take no grain of their own and carry on from where the row
                    // above stopped. With height 9 and n = 4, rows 0 to 4 start from rowGrain and
                    // rows 5 to 8 continue; with n = 9 the count starts at 0 and runs through the
                    // picture.
                    if (y < screen.height - n) grain = plan->rowGrain[y];
                    for (int32_t x = 0; x < screen.width; ++x, grain = (grain + 1) & 255u) {
                        const int32_t o = plan->offset[grain];
                        for (int c = 0; c < 3; ++c) {
                            const bool blended = y < screen.height - n && x < screen.width - b;
                            // A pixel without a partner is added to itself, so one formula serves
                            // both cases: a value of 100 with offset 5 gives (205 + 1) / 2 = 103.
                            // The partner is read from source because the painted picture has been
                            // overwritten in place.
                            const int32_t other = blended ? at(source, x + b, y + n, c) : at(source, x, y, c);
                            ASSERT_EQ(at(picture, x, y, c), Averaged(at(source, x, y, c) + other + o))
                                << SimdLevelName(level) << " at " << x << "," << y << " shifts " << n << "," << b;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace nitrate
