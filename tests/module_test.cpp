// Loads the built plug-in module and drives it through its four exports, as
// the host does, with the host functions exported from this program.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fake_host.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/plugin_module.h"
#include "tests/support/session.h"

namespace nitrate::testing {
namespace {

// A started module together with the seed it was found to run on, which lets a second
// implementation be started from the same state.
struct ModuleSession {
    std::unique_ptr<PluginModule> module;
    // Stays 0 when no seed was found; the starting function has then already recorded a failure.
    uint32_t seed = 0;
};

// Loads a fresh module, starts it and recovers its seed from the probe.
ModuleSession StartModule(int32_t width, int32_t height, const char* startText) {
    // The host must be set up first, because the module asks it for the window size while it
    // initializes.
    ResetHost(width, height);
    ModuleSession session;
    session.module = std::make_unique<PluginModule>(TestedModule(NITRATE_MODULE_PATH));
    // Only the address is used. It tells the seed search roughly where the stack was when the
    // module initialized.
    volatile char stackHint = 0;
    EXPECT_EQ(session.module->Initialize(startText), 256);
    // The probe makes real calls and so moves the module's state on. Whoever compares against this
    // session has to run the same probe first.
    const auto probe = RunProbe(*session.module, width, height);
    const auto seed = RecoverSeed(probe, width, height, startText,
                                  reinterpret_cast<uintptr_t>(&stackHint));
    // A fatal assertion needs a function returning void, so the failure is recorded here and the
    // session goes on with seed 0.
    EXPECT_TRUE(seed.has_value()) << "no seed near the caller's stack gives the probe";
    session.seed = seed.value_or(0);
    return session;
}

TEST(Module, BindsTheHostAndDrawsSpecksThroughIt) {
    ResetHost(320, 200);
    PluginModule module(TestedModule(NITRATE_MODULE_PATH));
    EXPECT_EQ(module.Initialize("0"), 256);
    EXPECT_EQ(CurrentHost().windowSizeCalls, 1);
    EXPECT_EQ(module.Message("s,2,3,1,0,800,9"), 0);
    // A set command makes the module request its sprite, the command's last value, from the host.
    // The count is asserted because the first entry is read next.
    ASSERT_EQ(CurrentHost().requests.size(), 1u);
    EXPECT_EQ(CurrentHost().requests[0].sprite, 9);
    std::vector<uint8_t> picture(320 * 200 * 3, 90);
    EXPECT_EQ(module.Timer(), 1);
    module.Draw(picture.data());
    ASSERT_FALSE(CurrentHost().draws.empty());
    for (const SpriteDraw& draw : CurrentHost().draws) {
        EXPECT_EQ(draw.sprite, 9);
        EXPECT_EQ(draw.opacity, 192);
    }
    EXPECT_NE(picture, std::vector<uint8_t>(320 * 200 * 3, 90));

    // Switched off, the picture stays as it is.
    EXPECT_EQ(module.Message("s,-1,3,1,0,800,9"), 0);
    std::vector<uint8_t> untouched(320 * 200 * 3, 90);
    // Draws recorded while the effect was on must go, or the check for none at the end would see
    // them.
    CurrentHost().draws.clear();
    module.Timer();
    module.Draw(untouched.data());
    EXPECT_EQ(untouched, std::vector<uint8_t>(320 * 200 * 3, 90));
    EXPECT_TRUE(CurrentHost().draws.empty());
}

struct SessionCase {
    int32_t width, height;
    const char* startText;
};

class ModuleSessions : public ::testing::TestWithParam<SessionCase> {};

// The module runs first because its seed can only be recovered from its output. The library is
// then started with that seed and taken through the same calls, and the two transcripts are
// compared by length and digest.
TEST_P(ModuleSessions, MatchTheLibraryCallForCall) {
    const SessionCase& c = GetParam();
    ModuleSession session = StartModule(c.width, c.height, c.startText);
    const Transcript fromModule = RunScript(*session.module, c.width, c.height, 77, 600);

    // The library must meet a host in its starting state, not one that still holds the module's
    // requests and draws.
    ResetHost(c.width, c.height);
    LibraryDriver library(session.seed);
    library.Initialize(c.startText);
    // The output is ignored, but the call is needed: it brings the library to the point the module
    // had reached when its script began.
    RunProbe(library, c.width, c.height);
    const Transcript fromLibrary = RunScript(library, c.width, c.height, 77, 600);
    // Two empty transcripts would match as well, so the script must have produced something.
    EXPECT_GT(fromModule.bytes, 0u);
    EXPECT_EQ(fromModule.bytes, fromLibrary.bytes);
    EXPECT_EQ(fromModule.digest, fromLibrary.digest);
}

INSTANTIATE_TEST_SUITE_P(Screens, ModuleSessions,
                         ::testing::Values(SessionCase{6, 6, ""}, SessionCase{64, 48, "0"},
                                           SessionCase{97, 31, "1"}, SessionCase{257, 9, "x"}));

// A host that reports odd screen and sprite sizes, with a picture whose real length is set
// separately.
struct HostileCase {
    int32_t width, height, spriteWidth, spriteHeight, spriteCells;
    bool fillSpriteData;
    size_t pictureBytes;  // what the host really hands over
};

class HostileHosts : public ::testing::TestWithParam<HostileCase> {};

// There is no pixel check here. The guarded buffer does the work: an access outside the picture on
// the guarded side faults and ends the test.
TEST_P(HostileHosts, NeverTouchAnythingOutsideThePicture) {
    const HostileCase& c = GetParam();
    FakeHost& host = ResetHost(c.width, c.height);
    host.spriteWidth = c.spriteWidth;
    host.spriteHeight = c.spriteHeight;
    host.spriteCells = c.spriteCells;
    host.fillSpriteData = c.fillSpriteData;
    PluginModule module(TestedModule(NITRATE_MODULE_PATH));
    // A null start text has to be accepted with the usual result.
    EXPECT_EQ(module.Initialize(nullptr), 256);
    // A buffer can lie flush against only one guard at a time, so the run is repeated to catch
    // writes past the end and writes before the start.
    for (auto flush : {GuardedBuffer::Flush::AgainstEnd, GuardedBuffer::Flush::AgainstStart}) {
        GuardedBuffer picture(c.pictureBytes, flush);
        std::memset(picture.data(), 200, c.pictureBytes);
        // The commands push the weave near its upper limit, mix in negative values and ask for
        // many specks, to bring out positions far outside the picture.
        for (const char* command : {"s,100000,127,127,800,800,1", "s,2147483646,-1,-1,-51,800,0",
                                    "s,5,64,64,300,300,2"}) {
            EXPECT_EQ(module.Message(command), 0);
            for (int frame = 0; frame < 20; ++frame) {
                EXPECT_EQ(module.Timer(), 1);
                module.Draw(picture.data());
                // A second draw without a timer call in between has to stay within bounds too.
                module.Draw(picture.data());
            }
            module.Draw(nullptr);
        }
        module.Message(nullptr);
    }
    for (const SpriteDraw& draw : CurrentHost().draws) {
        EXPECT_GE(draw.cell, 0);
        // With a cell count of zero or less, no index satisfies both checks, so a single recorded
        // draw fails the test.
        EXPECT_LT(draw.cell, c.spriteCells);
    }
}

// Supported sizes get exactly width * height * 3 bytes, such as 6 * 6 * 3 = 108. The sprite sizes
// include negative ones and ones whose area overflows 32 bits. A 100000x3 screen comes with only
// 64 bytes, so drawing even one full row would run out of them.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostileHosts,
    ::testing::Values(HostileCase{6, 6, 16, 16, 3, true, 108},
                      HostileCase{640, 480, -1, -7, 0, true, 640 * 480 * 3},
                      HostileCase{640, 480, 1 << 30, 5, -3, true, 640 * 480 * 3},
                      HostileCase{33, 7, 8, 8, 1, false, 33 * 7 * 3},
                      HostileCase{7, 33, INT32_MIN, INT32_MAX, INT32_MAX, true, 7 * 33 * 3},
                      // Sizes the effect does not support: the picture handed over is left alone.
                      HostileCase{0, 0, 8, 8, 2, true, 64}, HostileCase{-5, 100, 8, 8, 2, true, 64},
                      HostileCase{5, 5, 8, 8, 2, true, 75}, HostileCase{100000, 3, 8, 8, 2, true, 64},
                      HostileCase{INT32_MAX, INT32_MAX, 8, 8, 2, true, 64}));

TEST(Module, OutOfSizeScreensLeaveThePictureUntouched) {
    ResetHost(4, 4);
    PluginModule module(TestedModule(NITRATE_MODULE_PATH));
    module.Initialize("");
    module.Message("s,3,2,1,100,150,5");
    // 48 bytes are exactly the 4 * 4 * 3 of this screen, so the picture is left alone for its size
    // and not for a short buffer.
    GuardedBuffer picture(48);
    std::memset(picture.data(), 33, 48);
    module.Timer();
    module.Draw(picture.data());
    for (size_t i = 0; i < 48; ++i) ASSERT_EQ(picture.data()[i], 33);
}

#if defined(_WIN32) && !defined(_WIN64)
// Calls a one-argument C function with the stack pointer `skew` bytes off the
// 16-byte alignment, as a 32-bit host that keeps only 4-byte alignment may.
int32_t CallWithSkewedStack(void* function, const void* argument, uint32_t skew) {
    int32_t result;
    // ESI holds the old stack pointer because the callee must preserve it. The 12 bytes and the
    // pushed argument add up to 16, so the skew alone decides the alignment at the call. With skew
    // 4, 0x1008 goes to 0x1000, 0xFFC, 0xFF0 and then 0xFEC, which is 4 short of a multiple of 16.
    // The inputs sit in registers because ESP-relative operands would move with the stack pointer.
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "subl %[skew], %%esp\n\t"
        "subl $12, %%esp\n\t"
        "pushl %[argument]\n\t"
        "call *%[function]\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result)
        : [function] "r"(function), [argument] "r"(argument), [skew] "r"(skew)
        : "esi", "ecx", "edx", "memory", "cc");
    return result;
}

// Aligned vector stores to the stack fault when the address is not a multiple of 16, so each
// export has to cope with the caller's alignment.
TEST(Module, RunsWithAStackAlignedToOnlyFourBytes) {
    ResetHost(97, 61);
    PluginModule module(TestedModule(NITRATE_MODULE_PATH));
    std::vector<uint8_t> reference(97 * 61 * 3, 120);
    std::vector<uint8_t> skewed = reference;
    for (uint32_t skew : {4u, 8u, 12u, 0u}) {
        EXPECT_EQ(CallWithSkewedStack(reinterpret_cast<void*>(module.Initialize), "0", skew), 256);
        EXPECT_EQ(CallWithSkewedStack(reinterpret_cast<void*>(module.Message), "s,5,20,3,400,400,1", skew), 0);
        for (int frame = 0; frame < 5; ++frame) {
            // Called the ordinary way, since the helper passes one argument and the timer takes
            // none.
            module.Timer();
            CallWithSkewedStack(reinterpret_cast<void*>(module.Draw), skewed.data(), skew);
        }
    }
    // Shows that the skewed calls really drew; an effect that stayed off would never reach the
    // code in question.
    EXPECT_NE(skewed, reference);
}
#endif

}  // namespace
}  // namespace nitrate::testing
