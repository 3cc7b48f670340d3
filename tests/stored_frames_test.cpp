// Frames of every look, and of scales, tones and vignettes beside them, on
// the built-in picture, held by the digest of each: a change of any byte
// that our hosts or the plug-in paint fails the case that shows it. Each
// case draws three frames: a tick and a draw, again, then a draw without a
// tick. The digests change only on purpose, with the reason in the commit;
// a failure prints the case's line as it would now read.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/host/effect_host.h"
#include "frontend/painting/builtin_picture.h"
#include "frontend/painting/pixel_passes.h"
#include "frontend/settings/settings.h"
#include "shell/plugin.h"
#include "tests/support/digest.h"
#include "tests/support/fake_host.h"

namespace nitrate::frontend {
namespace {

using testing::FoldDigest;
using testing::kDigestStart;

constexpr int kFrames = 3;
using Digests = std::vector<uint64_t>;

std::string Line(const char* name, const Digests& digests) {
    std::string line = std::string("{\"") + name + "\", {";
    for (size_t i = 0; i < digests.size(); ++i) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%s0x%016" PRIx64 "u", i == 0 ? "" : ", ", digests[i]);
        line += hex;
    }
    return line + "}}";
}

// The frames of our hosts, chosen by the rows' names as a user types them.
struct HostCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> choices;
    Digests frames;
};

const HostCase kHostCases[] = {
    {"fresh", {{"look", "fresh"}}, {0x8676cf8aada77f8eu, 0x435d66b610f7da7fu, 0x435d66b610f7da7fu}},
    {"worn", {{"look", "worn"}}, {0x0b77dc9f9e5ef22cu, 0xf0d785c2571a81bau, 0x1aadee1673c488ccu}},
    {"classic", {{"look", "classic"}}, {0x42ee9cf17fae8139u, 0xf0690182bfb2593bu, 0xae72710a8dbbbf35u}},
    {"old", {{"look", "old"}}, {0xca350b78c65616cdu, 0xd78046c1f1fc6f4au, 0x22ff7338681aac5eu}},
    {"ancient", {{"look", "ancient"}}, {0xaca85b3bad1c7eaau, 0xa39ee0a400bb5cc3u, 0xbda2013553d565fbu}},
    {"old at scale 2", {{"look", "old"}, {"scale", "2"}},
     {0x410b1b57607f8434u, 0x808e0272bbd72716u, 0xeb2ced2e7d7a30eau}},
    {"ancient at scale 0.5", {{"look", "ancient"}, {"scale", "0.5"}},
     {0xd128c351a0259c4au, 0x61325aa8cc63f28au, 0x5a8c423ffad47ebfu}},
    {"classic at scale 3, seed 77", {{"look", "classic"}, {"scale", "3"}, {"seed", "77"}},
     {0x268fdc6873f908beu, 0x45881739d79fb7e3u, 0x34b06e9df4026ff0u}},
    {"classic, mono, no vignette", {{"look", "classic"}, {"tone", "mono"}, {"vignette", "0"}},
     {0x64554a37cc05c6b8u, 0x29aa94a000ef0379u, 0xa684031a42856ae8u}},
    {"classic, no tone, vignette 1", {{"look", "classic"}, {"tone", "none"}, {"vignette", "1"}},
     {0xebf5806c6408810au, 0x1a2ad1c26f59f460u, 0x628545f8cf71f5d9u}},
    {"worn, tone 2040C0, vignette 0.8", {{"look", "worn"}, {"tone", "2040C0"}, {"vignette", "0.8"}},
     {0x941d71bf9059a242u, 0x29be2da2083ef470u, 0x7d0915d3ce332583u}},
    {"the plug-in's own picture", {{"set", "s,4,5,2,250,300,0"}},
     {0x92cb683483258409u, 0x8fd92b509a3ad621u, 0x98736c855bba0836u}},
    {"every draw a new frame", {{"look", "old"}, {"every-draw", "1"}},
     {0xca350b78c65616cdu, 0xd78046c1f1fc6f4au, 0xd040c388966abc4eu}},
};

EffectSettings SettingsOf(const HostCase& c) {
    Choices choices;
    for (const auto& [name, text] : c.choices) {
        const std::optional<std::string> refused = Choose(choices, name, text);
        EXPECT_FALSE(refused) << c.name << ": " << *refused;
    }
    return Resolve(choices);
}

// The RGB bytes of a frame, wherever its pixels have a fourth byte.
uint64_t DigestOfRgb(const uint8_t* pixels, size_t count, int32_t pixelBytes) {
    uint64_t digest = kDigestStart;
    for (size_t i = 0; i < count; ++i) digest = FoldDigest(digest, pixels + i * static_cast<size_t>(pixelBytes), 3);
    return digest;
}

// Both roads of our hosts: over the host's own RGB picture (the tool and
// the page) and from an RGBA picture into another (the video filter).
TEST(StoredFrames, OurHostsPaintEachCaseAsStored) {
    const RgbImage picture = BuiltInPicture();
    const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    std::vector<uint8_t> rgba(4 * pixels, 255);
    RgbToRgba(picture.rgb.data(), rgba.data(), rgba.data(), pixels);
    for (const HostCase& c : kHostCases) {
        const EffectSettings settings = SettingsOf(c);
        EffectHost overRgb(picture.width, picture.height, settings);
        EffectHost rgbaToRgba(picture.width, picture.height, settings);
        Digests digests;
        for (int frame = 0; frame < kFrames; ++frame) {
            if (frame < 2) {
                overRgb.Tick();
                rgbaToRgba.Tick();
            }
            std::vector<uint8_t> rgb = picture.rgb, out(rgba.size());
            overRgb.DrawInBands(rgb.data());
            rgbaToRgba.DrawRgba(rgba.data(), out.data());
            digests.push_back(DigestOfRgb(rgb.data(), pixels, 3));
            EXPECT_EQ(DigestOfRgb(out.data(), pixels, 4), digests.back())
                << c.name << ", frame " << frame << " from RGBA to RGBA";
        }
        EXPECT_EQ(digests, c.frames) << "now: " << Line(c.name, digests);
    }
}

// The plug-in as a game's host drives it, on the built-in picture: every
// byte of each frame and every RenderSprite call it makes.
struct PluginCase {
    const char* name;
    const char* startText;
    const char* command;
    Digests frames;
};

const PluginCase kPluginCases[] = {
    {"the default look's values", "0", "s,3,2,1,100,150,5",
     {0x85719eb3f2e0e82eu, 0xc288f4a33f1c0a71u, 0x71a4f44f666559f2u}},
    {"the old look's values, every draw new", "1", "s,4,5,2,250,300,0",
     {0xc399b12de9058769u, 0xae8096696acb9451u, 0xfe40339bd087587eu}},
    {"the largest of every value", "0", "s,12,40,9,800,800,1",
     {0x5324cb8780fff29au, 0xa288efc5dfff7822u, 0xe232beb21093437eu}},
};

TEST(StoredFrames, ThePlugInPaintsEachCaseAsStored) {
    const RgbImage picture = BuiltInPicture();
    for (const PluginCase& c : kPluginCases) {
        testing::ResetHost(picture.width, picture.height);
        auto plugin = std::make_unique<Plugin>();
        PluginInitialize(*plugin, c.startText, 2026, testing::FakeHostServices(), DetectSimdLevel());
        PluginMessage(*plugin, c.command);
        Digests digests;
        for (int frame = 0; frame < kFrames; ++frame) {
            if (frame < 2) PluginTimer(*plugin);
            std::vector<uint8_t> rgb = picture.rgb;
            testing::CurrentHost().draws.clear();
            PluginDraw(*plugin, rgb.data());
            uint64_t digest = FoldDigest(kDigestStart, rgb.data(), rgb.size());
            for (const testing::SpriteDraw& draw : testing::CurrentHost().draws) {
                for (int32_t value : {draw.sprite, draw.cell, draw.x, draw.y, draw.opacity}) {
                    const uint32_t word = static_cast<uint32_t>(value);
                    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
                    digest = FoldDigest(digest, bytes, 4);
                }
            }
            digests.push_back(digest);
        }
        EXPECT_EQ(digests, c.frames) << "now: " << Line(c.name, digests);
    }
}

}  // namespace
}  // namespace nitrate::frontend
