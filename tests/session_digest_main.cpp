// Compares the plug-in module of one build with the effect library of
// another. With --module it loads the module as the host does, recovers its
// seed from the probe and prints, per session, the screen, the start text,
// the seed and the digest of everything the module did. With --check it
// replays each printed session on this build's library and compares.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/fake_host.h"
#include "tests/support/plugin_module.h"
#include "tests/support/session.h"

namespace nitrate::testing {
namespace {

struct SessionShape {
    int32_t width, height;
    const char* startText;
};
constexpr SessionShape kSessions[] = {{6, 6, "0"}, {64, 48, "1"}, {320, 200, "0"}, {800, 600, "0"},
                                      {257, 33, "1"}};
constexpr uint32_t kScriptSeed = 2026;
constexpr int kSteps = 400;

// The start text travels as a word; "0" and "1" are all the sessions use.
int RunModule(const char* path) {
    for (const SessionShape& shape : kSessions) {
        ResetHost(shape.width, shape.height);
        PluginModule module(path);
        volatile char stackHint = 0;
        module.Initialize(shape.startText);
        const auto probe = RunProbe(module, shape.width, shape.height);
        const auto seed = RecoverSeed(probe, shape.width, shape.height, shape.startText,
                                      reinterpret_cast<uintptr_t>(&stackHint));
        if (!seed) {
            std::fprintf(stderr, "no seed found for %dx%d\n", shape.width, shape.height);
            return 1;
        }
        const Transcript transcript = RunScript(module, shape.width, shape.height, kScriptSeed, kSteps);
        std::printf("%d %d %s %u %llu %llu\n", shape.width, shape.height, shape.startText, *seed,
                    static_cast<unsigned long long>(transcript.bytes),
                    static_cast<unsigned long long>(transcript.digest));
    }
    return 0;
}

int Check(const char* listing) {
    FILE* file = std::fopen(listing, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", listing);
        return 1;
    }
    int sessions = 0;
    int mismatches = 0;
    int width = 0, height = 0;
    char startText[8];
    unsigned seed = 0;
    unsigned long long bytes = 0, digest = 0;
    while (std::fscanf(file, "%d %d %7s %u %llu %llu", &width, &height, startText, &seed, &bytes,
                       &digest) == 6) {
        ResetHost(width, height);
        LibraryDriver library(seed);
        library.Initialize(startText);
        RunProbe(library, width, height);
        const Transcript transcript = RunScript(library, width, height, kScriptSeed, kSteps);
        const bool same = transcript.bytes == bytes && transcript.digest == digest;
        std::printf("%dx%d start \"%s\" seed %u: %s\n", width, height, startText, seed,
                    same ? "identical" : "DIFFERENT");
        mismatches += same ? 0 : 1;
        ++sessions;
    }
    std::fclose(file);
    if (sessions != static_cast<int>(std::size(kSessions))) {
        std::fprintf(stderr, "expected %zu sessions, read %d\n", std::size(kSessions), sessions);
        return 1;
    }
    std::printf("%d passed, %d failed\n", sessions - mismatches, mismatches);
    return mismatches == 0 ? 0 : 1;
}

}  // namespace
}  // namespace nitrate::testing

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--module") == 0) return nitrate::testing::RunModule(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return nitrate::testing::Check(argv[2]);
    std::fprintf(stderr, "usage: session_digest --module MODULE | --check LISTING\n");
    return 2;
}
