#include "tests/support/session.h"
#include "tests/support/random_bytes.h"

#include <algorithm>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace nitrate::testing {

int32_t LibraryDriver::Initialize(const char* text) {
    return PluginInitialize(*plugin_, text, seed_, host_, DetectSimdLevel());
}

void Transcript::Add(const uint8_t* data, size_t count) {
    digest = FoldDigest(digest, data, count);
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
    NextDice(dice);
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

// Whether the probe's first pixels are those a module seeded with `seed`
// shows, on a usable screen. The probe's set command draws the 256 grain
// entries (each its draw plus 2) and the scratch count; the frame draws two
// zero shifts and the first row's grain index. Level 1 blends no pixel, so
// each first-row component is (256 + 1 + offset) / 2. A cheap test that
// rules out nearly every wrong seed before the whole probe is replayed.
bool ProbeStartsAs(uint32_t seed, const std::vector<uint8_t>& probe, int32_t width) {
    int8_t grain[256];
    uint32_t state = seed;
    for (int8_t& entry : grain) {
        state = NextState(state);
        entry = static_cast<int8_t>(state % 0xFFFFFFFDu + 2u);
    }
    for (int draw = 0; draw < 4; ++draw) state = NextState(state);
    uint32_t index = state % 256u;
    const int32_t checked = std::min(width, 24);
    for (int32_t x = 0; x < checked; ++x, index = (index + 1) & 255u) {
        if (probe[3 * static_cast<size_t>(x)] != (257 + grain[index]) / 2) return false;
    }
    return true;
}

// Where to look for the seed besides near the hint: AddressSanitizer's
// detect_stack_use_after_return moves frames with addressed locals to a
// per-thread fake stack of some ten 1 MB regions, the module's and the
// caller's alike. There locals sit at least 16-byte aligned.
struct SearchWindow {
    uint32_t radius, step;
};

std::vector<SearchWindow> SearchWindows() {
    std::vector<SearchWindow> windows{{1u << 16, 1}};
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    if (__asan_get_current_fake_stack() != nullptr) windows.push_back({32u << 20, 16});
#endif
#endif
    return windows;
}

}  // namespace

std::optional<uint32_t> RecoverSeed(const std::vector<uint8_t>& probe, int32_t width, int32_t height,
                                    const char* startText, uintptr_t stackHint) {
    gProbeWidth = width;
    gProbeHeight = height;
    const uint32_t hint = static_cast<uint32_t>(stackHint);
    // Library runs of the probe that leave the recorder alone.
    HostServices sizeOnly;
    sizeOnly.getWindowSize = ProbeWindowSize;
    auto matches = [&](uint32_t candidate) {
        if (!ProbeStartsAs(candidate, probe, width)) return false;
        LibraryDriver driver(candidate, sizeOnly);
        driver.Initialize(startText);
        return RunProbe(driver, width, height) == probe;
    };
    if (matches(kStandInSeed)) return kStandInSeed;
    for (const SearchWindow window : SearchWindows()) {
        const uint32_t aligned = hint & ~(window.step - 1);
        for (uint32_t distance = 0; distance < window.radius; distance += window.step) {
            for (uint32_t candidate : {aligned - distance, aligned + distance}) {
                if (matches(candidate)) return candidate;
            }
        }
    }
    return std::nullopt;
}

}  // namespace nitrate::testing
