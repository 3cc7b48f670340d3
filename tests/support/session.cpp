#include "tests/support/session.h"

#include <cstring>

namespace nitrate::testing {

int32_t LibraryDriver::Initialize(const char* text) {
    return PluginInitialize(*plugin_, text, seed_, host_, DetectSimdLevel());
}

void Transcript::Add(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) digest = (digest ^ data[i]) * 1099511628211ull;
    bytes += count;
}

void AppendValue(Transcript& transcript, int32_t value) {
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    transcript.Add(raw, 4);
}

void AppendRecordedCalls(Transcript& transcript) {
    FakeHost& host = CurrentHost();
    for (const SpriteRequest& request : host.requests) AppendValue(transcript, request.sprite);
    for (const SpriteDraw& draw : host.draws) {
        for (int32_t value : {draw.sprite, draw.cell, draw.x, draw.y, draw.opacity}) {
            AppendValue(transcript, value);
        }
    }
    host.requests.clear();
    host.draws.clear();
}

uint32_t RollDice(uint32_t& dice) {
    dice = dice * 1664525u + 1013904223u;
    return dice ^ (dice >> 16);
}

std::string RandomCommand(uint32_t& dice) {
    // Mostly sensible settings, with hostile and malformed ones among them.
    static const char* const kFixed[] = {"s,3,2,1,100,150,5", "s", "s,", "S,1,1,1,1,1,1", "x",
                                         "s,-1,0,0,0,0,0", "s9,2,5,3,400,300,2", "s,+5,1,1,1,1,1",
                                         "s,2147483647,0,0,0,0,0", "s,1,-7,-3,-51,-50,-1",
                                         "s,4,300,100,800,800,3", "s,-,--,12a,7"};
    const uint32_t pick = RollDice(dice) % 24;
    if (pick < std::size(kFixed)) return kFixed[pick];
    std::string text = "s,";
    const int32_t ranges[] = {12, 70, 70, 900, 900, 6};
    for (int32_t range : ranges) {
        const int32_t value = static_cast<int32_t>(RollDice(dice) % static_cast<uint32_t>(range + 3)) - 2;
        text += std::to_string(value) + ",";
    }
    return text;
}

namespace {

int32_t gProbeWidth = 0;
int32_t gProbeHeight = 0;

void NITRATE_HOST_CALL ProbeWindowSize(int32_t* width, int32_t* height) {
    *width = gProbeWidth;
    *height = gProbeHeight;
}

}  // namespace

std::optional<uint32_t> RecoverSeed(const std::vector<uint8_t>& probe, int32_t width, int32_t height,
                                    const char* startText, uintptr_t stackHint) {
    gProbeWidth = width;
    gProbeHeight = height;
    const uint32_t hint = static_cast<uint32_t>(stackHint);
    // The module's own frame lies below the caller's, a little way down.
    constexpr uint32_t kWindow = 1u << 16;
    // Library runs of the probe that leave the recorder alone.
    HostServices sizeOnly;
    sizeOnly.getWindowSize = ProbeWindowSize;
    auto matches = [&](uint32_t candidate) {
        LibraryDriver driver(candidate, sizeOnly);
        driver.Initialize(startText);
        return RunProbe(driver, width, height) == probe;
    };
    if (matches(kSeedForZeroAddress)) return kSeedForZeroAddress;
    for (uint32_t distance = 0; distance < kWindow; ++distance) {
        for (uint32_t candidate : {hint - distance, hint + distance}) {
            if (matches(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace nitrate::testing
