// The same cases and ratios for builds where Google Benchmark is not
// available (the mingw cross-build run under Wine): every case a few times
// in a row per round, so that a hot case runs hot after its first run,
// rounds repeated, the fastest run of each case kept.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/bench_cases.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const auto suites = nitrate::bench::AllSuites();
    std::vector<nitrate::bench::BenchCase> cases;
    for (const auto& suite : suites) cases.insert(cases.end(), suite.cases.begin(), suite.cases.end());
    nitrate::bench::FastestRuns fastest;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& c : cases) {
            for (int run = 0; run < 3; ++run) {
                const auto start = std::chrono::steady_clock::now();
                c.run();
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const auto known = fastest.find(c.name);
                if (known == fastest.end() || seconds < known->second) fastest[c.name] = seconds;
            }
        }
    }
    std::printf("%d rounds of %zu cases\n", rounds, cases.size());
    for (const auto& suite : suites) suite.printRatios(fastest);
    return 0;
}
