#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/plugin.h"
#include "tests/support/digest.h"
#include "tests/support/fake_host.h"

namespace nitrate::testing {

// Drives the effect library as the module's exports would, with a given seed
// and host (by default the fake host, which records every call).
class LibraryDriver {
public:
    explicit LibraryDriver(uint32_t seed, const HostServices& host = FakeHostServices())
        : seed_(seed), host_(host), plugin_(std::make_unique<Plugin>()) {}
    int32_t Initialize(const char* text);
    int32_t Message(const char* text) { return PluginMessage(*plugin_, text); }
    int32_t Timer() { return PluginTimer(*plugin_); }
    void Draw(uint8_t* picture) { PluginDraw(*plugin_, picture); }

private:
    uint32_t seed_;
    HostServices host_;
    std::unique_ptr<Plugin> plugin_;
};

// Every result, picture and host call of a session, in order, folded into
// a digest (64-bit FNV-1a) as they come.
struct Transcript {
    uint64_t digest = kDigestStart;
    uint64_t bytes = 0;
    void Add(const uint8_t* data, size_t count);
    bool operator==(const Transcript&) const = default;
};

// The first steps of every compared session, right after Initialize: a set
// command whose wide grain shows most of the generator state in the picture,
// one tick, one Draw of a grey picture. Returns that picture.
template <typename Driver>
std::vector<uint8_t> RunProbe(Driver& driver, int32_t width, int32_t height);

// Random set commands of every shape, ticks and new and repeated frames.
template <typename Driver>
Transcript RunScript(Driver& driver, int32_t width, int32_t height, uint32_t scriptSeed, int steps);

// Finds the seed of a module started with `startText` on a screen of the
// given size whose probe gave `probe`. The seed is a stack address near
// `stackHint`.
std::optional<uint32_t> RecoverSeed(const std::vector<uint8_t>& probe, int32_t width, int32_t height,
                                    const char* startText, uintptr_t stackHint);

}  // namespace nitrate::testing

#include "tests/support/session_impl.h"
