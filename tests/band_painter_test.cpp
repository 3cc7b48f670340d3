// Frames painted in bands, from an RGBA picture to another and over RGB,
// are the frames painted in place step after step (as the plug-in's Draw
// paints, then toned), byte for byte: at every look, odd size, band height
// and thread count, with scratches and specks across band edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#if !defined(__wasm__)
#include <thread>
#endif
#include <vector>

#include "frontend/host/effect_host.h"
#include "frontend/painting/band_painter.h"
#include "frontend/painting/picture.h"
#include "frontend/painting/pixel_passes.h"
#include "frontend/settings/checks.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/settings.h"
#include "shell/plugin.h"
#include "tests/support/host_reference.h"
#include "tests/support/plugin_fixture.h"

namespace nitrate::frontend {
namespace {

std::vector<uint8_t> RgbaPicture(int32_t width, int32_t height, uint32_t salt) {
    auto bytes = testing::TestPicture(4 * width, height, salt);
    bytes.resize(4 * static_cast<size_t>(width) * static_cast<size_t>(height));
    return bytes;
}

struct Road {
    std::string look;
    double vignette;
    std::string tone;
};

EffectSettings SettingsFor(const Road& road, const char* command = nullptr) {
    EffectSettings settings = SettingsForLook(*FindLook(road.look));
    settings.vignette = road.vignette;
    settings.tone = ParseTone(road.tone).value();
    if (command != nullptr) settings.values = ParseSetCommand(command).value();
    return settings;
}

// Frames of a session painted in place from each frame's plan, with their
// spread to RGBA, and by our hosts' painting in bands, from RGBA to RGBA and
// over an RGB picture with its spread. Ticks now and then, so that repeated
// frames come too.
void ExpectSameFrames(int32_t width, int32_t height, const EffectSettings& settings, int32_t threads, int frames, bool inPlace, const std::string& what) {
    EffectHost drawing(width, height, settings);
    EffectHost painting(width, height, settings);
    EffectHost overRgb(width, height, settings);
    painting.SetMostPaintThreads(threads);
    overRgb.SetMostPaintThreads(threads);
    auto plan = std::make_unique<FramePlan>();
    for (int frame = 0; frame < frames; ++frame) {
        if (frame % 3 != 2) {
            for (EffectHost* host : {&drawing, &painting, &overRgb}) host->Tick();
        }
        const auto in = RgbaPicture(width, height, static_cast<uint32_t>(frame));
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        std::vector<uint8_t> rgb(3 * pixels);
        RgbaToRgb(in.data(), rgb.data(), pixels);
        std::vector<uint8_t> expected(in.size()), actual = inPlace ? in : std::vector<uint8_t>(in.size());
        std::vector<uint8_t> rgbPainted = rgb, rgbaPainted = in;
        drawing.PlanFrame(*plan);
        testing::PaintInPlace(*plan, drawing.Finish(), {width, height}, rgb.data());
        RgbToRgba(rgb.data(), in.data(), expected.data(), pixels);
        painting.DrawRgba(inPlace ? actual.data() : in.data(), actual.data());
        ASSERT_EQ(actual, expected) << what << " frame " << frame;
        overRgb.DrawInBands(rgbPainted.data(), rgbaPainted.data());
        ASSERT_EQ(rgbPainted, rgb) << what << " over RGB, frame " << frame;
        ASSERT_EQ(rgbaPainted, expected) << what << " spread from RGB, frame " << frame;
    }
}

TEST(BandPainter, PaintsTheInPlaceFramesAtEveryLookAndSize) {
    const Road roads[] = {{"old", 0.0, "none"}, {"old", 0.6, "sepia"}, {"worn", 1.0, "none"},
                          {"old", 0.0, "mono"}, {"old", 0.3, "none"}};
    const int32_t sizes[][2] = {{6, 6}, {17, 9}, {33, 50}, {97, 61}, {250, 41}, {641, 23}};
    for (const Road& road : roads) {
        for (const auto& size : sizes) {
            for (int32_t threads : {1, 4}) {
                ExpectSameFrames(size[0], size[1], SettingsFor(road), threads, 5, false,
                                 road.look + " " + road.tone + " " + std::to_string(size[0]) + "x" +
                                     std::to_string(size[1]) + " threads " + std::to_string(threads));
            }
        }
    }
}

TEST(BandPainter, PaintsInPlaceWhereTheOutputIsTheInput) {
    // Wide enough for several bands, so that each reads rows the next writes.
    ExpectSameFrames(1500, 120, SettingsFor({"old", 0.5, "sepia"}, "s,6,9,4,800,800,0"), 4, 6, true, "in place");
}

// A plan of a busy frame with wide shifts, many scratches and specks, painted
// in bands of every height, some cutting every run and speck, against the
// same plan painted in place; toned, and untoned (woven from RGBA pixel to
// RGBA pixel).
TEST(BandPainter, BandsOfAnyHeightGiveTheSameBytes) {
    const int32_t width = 61, height = 47;
    for (const Road& road : {Road{"old", 0.4, "sepia"}, Road{"old", 0.0, "none"}}) {
        for (const char* command : {"s,6,9,4,800,800,0", "s,40,3,2,800,800,0", "s,0,0,0,800,800,0"}) {
            const EffectSettings settings = SettingsFor(road, command);
            EffectHost reference(width, height, settings);  // for its sheet, vignette and tone
            auto plugin = testing::StartPlugin(width, height, 5, "0");
            PluginMessage(*plugin, command,
                          SpriteData{reference.sheet().CellWidth(), reference.sheet().image.height, reference.sheet().cells});
            const Vignette vignette(settings.vignette, width, height);
            const FrameFinish finish{&reference.sheet(), settings.tone.on ? &settings.tone.curve : nullptr, &vignette};
            for (int frame = 0; frame < 4; ++frame) {
                PluginTimer(*plugin);
                auto plan = std::make_unique<FramePlan>();
                PluginPlanFrame(*plugin, *plan);
                ASSERT_GT(plan->scratches.count + plan->specks.count, 0) << command;
                const auto in = RgbaPicture(width, height, static_cast<uint32_t>(frame + 40));
                std::vector<uint8_t> expected;
                for (int32_t rows : {height, 1, 2, 3, 7, 16}) {
                    for (int32_t threads : {1, 3}) {
                        BandPainter painter(width, height, DetectSimdLevel());
                        painter.SetBandRows(rows);
                        painter.SetMostThreads(threads);
                        std::vector<uint8_t> out(in.size());
                        painter.Paint(*plan, finish, {in.data(), true, nullptr, out.data(), in.data()});
                        if (expected.empty()) expected = out;
                        ASSERT_EQ(out, expected) << command << " bands of " << rows << " on " << threads << " threads";
                    }
                }
                // The frame painted in place step after step.
                std::vector<uint8_t> rgb(3 * static_cast<size_t>(width) * height);
                RgbaToRgb(in.data(), rgb.data(), rgb.size() / 3);
                testing::PaintInPlace(*plan, finish, {width, height}, rgb.data());
                std::vector<uint8_t> inPlace(in.size());
                RgbToRgba(rgb.data(), in.data(), inPlace.data(), rgb.size() / 3);
                ASSERT_EQ(inPlace, expected) << road.tone << " " << command << " frame " << frame;
            }
        }
    }
}

// Over its own picture a band reads rows below it that the bands after it
// write: bands of every height from one row, shorter and longer than the
// frame's row shift, on one thread and several, over RGB (as the tool and
// the page paint) and RGBA (as a video host may), against the plan painted
// in place.
TEST(BandPainter, OverItsOwnPictureBandsOfAnyHeightAgainstAnyShift) {
    const int32_t width = 53, height = 61;
    const ScreenGeometry screen{width, height};
    const size_t pixels = static_cast<size_t>(width) * height;
    uint32_t longestShift = 0;
    for (const char* command : {"s,3,9,4,800,800,0", "s,12,9,4,800,800,0", "s,60,3,2,800,800,0"}) {
        const EffectSettings settings = SettingsFor({"old", 0.3, "sepia"}, command);
        EffectHost host(width, height, settings);
        auto plan = std::make_unique<FramePlan>();
        for (int frame = 0; frame < 6; ++frame) {
            host.Tick();
            host.PlanFrame(*plan);
            longestShift = std::max(longestShift, plan->shifts.rows);
            const auto rgba = RgbaPicture(width, height, static_cast<uint32_t>(frame + 70));
            std::vector<uint8_t> rgb(3 * pixels), expectedRgba(rgba.size());
            RgbaToRgb(rgba.data(), rgb.data(), pixels);
            std::vector<uint8_t> expectedRgb = rgb;
            testing::PaintInPlace(*plan, host.Finish(), screen, expectedRgb.data());
            RgbToRgba(expectedRgb.data(), rgba.data(), expectedRgba.data(), pixels);
            for (int32_t rows : {1, 2, 3, 5, 8, 13}) {
                for (int32_t threads : {1, 2, 4}) {
                    BandPainter painter(width, height, DetectSimdLevel());
                    painter.SetBandRows(rows);
                    painter.SetMostThreads(threads);
                    const std::string what = std::string(command) + " frame " + std::to_string(frame) + ", shift " +
                                             std::to_string(plan->shifts.rows) + ", bands of " + std::to_string(rows) +
                                             " on " + std::to_string(threads) + " threads";
                    std::vector<uint8_t> overRgb = rgb, overRgba = rgba;
                    painter.Paint(*plan, host.Finish(), {overRgb.data(), false, overRgb.data(), nullptr, nullptr});
                    ASSERT_EQ(overRgb, expectedRgb) << what << ", over RGB";
                    painter.Paint(*plan, host.Finish(), {overRgba.data(), true, nullptr, overRgba.data(), overRgba.data()});
                    ASSERT_EQ(overRgba, expectedRgba) << what << ", over RGBA";
                }
            }
        }
    }
    EXPECT_GT(longestShift, 13u) << "a shift longer than the longest band";
}

TEST(BandPainter, OddSizesUpToTheLargestSides) {
    const int32_t sizes[][2] = {{6, 6}, {7, 32641}, {32641, 7}, {6, 1000}, {1001, 6}};
    for (const auto& size : sizes) {
        for (const Road& road : {Road{"old", 0.5, "sepia"}, Road{"old", 0.0, "none"}}) {
            ExpectSameFrames(size[0], size[1], SettingsFor(road), 4, 2, false,
                             road.tone + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
        }
    }
}

TEST(BandPainter, AFrameWithoutTheEffectGoesOutAsItCameOrToned) {
    // As on a 1x1 picture, where the effect never runs.
    const auto plan = std::make_unique<FramePlan>();
    for (const auto& size : {std::pair{1, 1}, std::pair{3, 2}, std::pair{40, 30}}) {
        const auto in = RgbaPicture(size.first, size.second, 3);
        BandPainter painter(size.first, size.second, DetectSimdLevel());
        std::vector<uint8_t> out(in.size(), 7);
        const FramePictures pictures{in.data(), true, nullptr, out.data(), in.data()};
        painter.Paint(*plan, FrameFinish{}, pictures);
        EXPECT_EQ(out, in);
        const Tone sepia = ParseTone("sepia").value();
        const FrameFinish toned{nullptr, &sepia.curve, nullptr};
        painter.Paint(*plan, toned, pictures);
        std::vector<uint8_t> rgb(in.size() / 4 * 3), expected(in.size());
        RgbaToRgb(in.data(), rgb.data(), rgb.size() / 3);
        testing::PaintInPlace(*plan, toned, {size.first, size.second}, rgb.data());
        RgbToRgba(rgb.data(), in.data(), expected.data(), rgb.size() / 3);
        EXPECT_EQ(out, expected);
        EXPECT_NE(out, in);
    }
}

#if !defined(__wasm__)  // the page's engine has one thread
TEST(BandPainter, HostThreadsPaintingAtOnceShareThePoolAndKeepTheirBytes) {
    // As a host that runs several filter threads: each its own filter, all
    // painting at the same time on the one pool.
    constexpr int kHosts = 3;
    const int32_t width = 320, height = 200;
    const EffectSettings settings = SettingsFor({"old", 0.5, "sepia"}, "s,6,9,4,800,800,0");
    const auto paintSession = [&](std::vector<std::vector<uint8_t>>& frames) {
        EffectHost host(width, height, settings);
        for (int frame = 0; frame < 6; ++frame) {
            host.Tick();
            const auto in = RgbaPicture(width, height, static_cast<uint32_t>(frame));
            std::vector<uint8_t> out(in.size());
            host.DrawRgba(in.data(), out.data());
            frames.push_back(std::move(out));
        }
    };
    std::vector<std::vector<uint8_t>> alone;
    paintSession(alone);
    std::vector<std::vector<std::vector<uint8_t>>> together(kHosts);
    std::vector<std::thread> threads;
    for (auto& frames : together) threads.emplace_back([&] { paintSession(frames); });
    for (std::thread& thread : threads) thread.join();
    for (const auto& frames : together) EXPECT_EQ(frames, alone);
}

#endif

}  // namespace
}  // namespace nitrate::frontend
