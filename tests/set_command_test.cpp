/*
 * Checks the text command that sets the effect, from reading single numbers to the state it leaves
 * in the plug-in. A text that starts with a small s is read as six numbers in a fixed order, each
 * taken by a cursor that also steps over one separator. The values then rebuild the tables, draw
 * grain and a scratch count from the plug-in's random source, and ask the host for the speck
 * sprite. Other texts must leave the settings, the random state and the host untouched.
 */
#include "shell/set_command.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/support/plugin_fixture.h"

namespace nitrate {
namespace {

using testing::CurrentHost;
using testing::StartPlugin;

struct ReadCase {
    const char* text;
    int32_t value;
    int32_t consumed;  // characters stepped over
};

class ReadNumberCases : public ::testing::TestWithParam<ReadCase> {};

// ReadNumber moves the caller's cursor, so both the value and the distance matter. Whatever
// character ends the digits is stepped over as the separator: in "12a9" the a goes too, which
// makes 3 characters. The terminating zero is not stepped over, so "42" consumes just 2.
TEST_P(ReadNumberCases, ReadsAndStepsOverTheSeparator) {
    const char* cursor = GetParam().text;
    EXPECT_EQ(ReadNumber(cursor), GetParam().value);
    EXPECT_EQ(cursor - GetParam().text, GetParam().consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ReadNumberCases,
    ::testing::Values(ReadCase{"123,4", 123, 4}, ReadCase{"-17,", -17, 4}, ReadCase{"12a9", 12, 3},
                      ReadCase{"-,5", 0, 2}, ReadCase{"+5", 0, 1}, ReadCase{"", 0, 0},
                      ReadCase{"42", 42, 2},  // the text's end stays under the cursor
                      ReadCase{"-", 0, 1}, ReadCase{"2147483647", INT32_MAX, 10},
                      ReadCase{"4294967297", 1, 10},  // wraps in 32 bits
                      ReadCase{"-2147483648", INT32_MIN, 11}));

TEST(ReadNumber, ReadsZeroForEverAtTheEnd) {
    const char* cursor = "7";
    // Fields missing from a short command read as 0 because the cursor stays on the terminator;
    // moving past it would read outside the text.
    EXPECT_EQ(ReadNumber(cursor), 7);
    EXPECT_EQ(ReadNumber(cursor), 0);
    EXPECT_EQ(ReadNumber(cursor), 0);
    EXPECT_EQ(*cursor, '\0');
}

TEST(SetCommand, SetsEverySettingFromSixValues) {
    auto plugin = StartPlugin(640, 480);
    EXPECT_EQ(PluginMessage(*plugin, "s,3,2,1,100,150,5"), kMessageResult);
    // The stored level is the first value plus one, so that 0 can mean off and a command value of
    // -1 switches the effect off.
    EXPECT_EQ(plugin->weaveLevel, 4);
    EXPECT_EQ(plugin->weave.flickerWave[2], 2);
    EXPECT_EQ(plugin->weave.flickerWave[6], -2);
    for (int8_t grain : plugin->weave.grain) {
        EXPECT_GE(grain, -4);
        EXPECT_LE(grain, 4);
    }
    EXPECT_EQ(plugin->scratchCounts.threshold[0], 80);
    EXPECT_EQ(plugin->speckCounts.threshold[1], 256);
    EXPECT_EQ(plugin->speckSprite.sprite, 5);
    EXPECT_EQ(plugin->speckSprite.halfWidth, 8);
    EXPECT_EQ(plugin->speckSprite.halfHeight, 5);
    EXPECT_EQ(plugin->speckSprite.cells, 4);
    // An ASSERT rather than an EXPECT, since the next line reads the first request and must not
    // run on an empty list.
    ASSERT_EQ(CurrentHost().requests.size(), 1u);
    EXPECT_EQ(CurrentHost().requests[0].sprite, 5);
    EXPECT_TRUE(EffectRunning(*plugin));
}

TEST(SetCommand, MakesItsDrawsInOrder) {
    // 256 grain draws, then the scratch count; a new scratch draws 3 more.
    auto plugin = StartPlugin(640, 480, 1);
    PluginMessage(*plugin, "s,0,1,0,800,0,0");
    RandomSource expected;
    Seed(expected, 1);
    for (int i = 0; i < 256; ++i) NextBelow(expected, 5);
    CountTable counts;
    BuildCountTable(counts, 800);
    const int32_t scratches = SampleCount(counts, expected);
    // The bound does not matter here because each draw steps the state once whatever its bound;
    // only the number of draws has to match. A fresh plug-in has no scratches, so all those
    // counted are new and take three draws each.
    for (int32_t i = 0; i < scratches * 3; ++i) NextBelow(expected, 1);
    EXPECT_EQ(plugin->random.state, expected.state);
    EXPECT_EQ(plugin->scratches.target, scratches);
}

struct MessageCase {
    const char* text;
    int32_t weaveLevel;
    int32_t sprite;
};

class SetCommandShapes : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SetCommandShapes, ReadTheirValues) {
    auto plugin = StartPlugin(64, 48);
    EXPECT_EQ(PluginMessage(*plugin, GetParam().text), kMessageResult);
    EXPECT_EQ(plugin->weaveLevel, GetParam().weaveLevel);
    EXPECT_EQ(plugin->speckSprite.sprite, GetParam().sprite);
    // The sprite is requested once for every shape, even when the values are missing or the
    // command switches the effect off.
    EXPECT_EQ(CurrentHost().requests.size(), 1u);
}

// The character after the s is skipped whatever it is, so "s92" reads 2 and gives level 3. In
// "s,+5,1,1,1,1,7" the plus ends an empty first field, the 5 becomes the second, and the sixth is
// the last 1, so the 7 is never read. 2147483647 plus one wraps to INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetCommandShapes,
    ::testing::Values(MessageCase{"s", 1, 0}, MessageCase{"s,", 1, 0},
                      MessageCase{"s,+5,1,1,1,1,7", 1, 1},  // '+' ends the first field
                      MessageCase{"s92,0,0,0,0,3", 3, 3},  // the digit takes the separator's place
                      MessageCase{"s,-1,0,0,0,0,2", 0, 2}, MessageCase{"s 2 0 0 0 0 9", 3, 9},
                      MessageCase{"s,2147483647,0,0,0,0,0", INT32_MIN, 0},
                      MessageCase{"s,1,2,3,4,5,6,7,8", 2, 6}));

TEST(SetCommand, SpriteDataTheHostLeavesUnsetReadsAsZero) {
    auto plugin = StartPlugin(64, 48);
    CurrentHost().fillSpriteData = false;
    PluginMessage(*plugin, "s,1,0,0,0,800,4");
    EXPECT_EQ(plugin->speckSprite.sprite, 4);
    EXPECT_EQ(plugin->speckSprite.halfWidth, 0);
    EXPECT_EQ(plugin->speckSprite.halfHeight, 0);
    EXPECT_EQ(plugin->speckSprite.cells, 0);
}

// The s must be lower case and the very first character, so a leading space is enough to have the
// text ignored. The unchanged random state shows that nothing was drawn.
TEST(SetCommand, OtherTextsAreIgnored) {
    for (const char* text : {"S,3,2,1,100,150,5", "x", "", " s,1", "t,1,2"}) {
        auto plugin = StartPlugin(64, 48);
        const uint32_t state = plugin->random.state;
        EXPECT_EQ(PluginMessage(*plugin, text), kMessageResult) << text;
        EXPECT_EQ(plugin->weaveLevel, 0) << text;
        EXPECT_EQ(plugin->random.state, state) << text;
        EXPECT_TRUE(CurrentHost().requests.empty()) << text;
    }
    auto plugin = StartPlugin(64, 48);
    EXPECT_EQ(PluginMessage(*plugin, nullptr), kMessageResult);
    EXPECT_EQ(plugin->weaveLevel, 0);
}

TEST(SetCommand, NegativeFirstValueSwitchesOffAndLaterCommandsCarryState) {
    auto plugin = StartPlugin(64, 48);
    PluginMessage(*plugin, "s,2,0,0,300,0,0");
    EXPECT_TRUE(EffectRunning(*plugin));
    // A copy, because the next command samples a new scratch count and may change the slots even
    // though it switches the effect off.
    const Scratches before = plugin->scratches;
    PluginMessage(*plugin, "s,-1,0,0,300,0,0");
    EXPECT_FALSE(EffectRunning(*plugin));
    // The new count may differ, but surviving slots keep their columns.
    for (int slot = 0; slot < kScratchSlots; ++slot) {
        // Only slots in use both before and after are compared; one that was freed or newly filled
        // has no column to keep.
        if (before.slot[slot].age != 0 && plugin->scratches.slot[slot].age != 0) {
            EXPECT_EQ(plugin->scratches.slot[slot].column, before.slot[slot].column);
        }
    }
}

}  // namespace
}  // namespace nitrate
