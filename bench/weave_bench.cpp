// Draw and the weave pass at every vector level, beside two baselines timed
// in the same run: an in-place saturating add over the same picture (the
// floor for any in-place pass) and the scalar table-lookup reference; then
// the passes and the encoding of our own hosts beside the effect.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_cases.h"

namespace {

using nitrate::bench::BenchCase;

double Fastest(const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

// Keeps the fastest repetition of every case, the one least disturbed by
// whatever else the machine ran, so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Plain repetitions, or their "min" when only aggregates are shown.
            const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type != Run::RT_Iteration && !minimum) continue;
            const std::string name = run.run_name.str();
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto known = fastest_.find(name);
            if (known == fastest_.end() || seconds < known->second) fastest_[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& fastest() const { return fastest_; }

private:
    std::map<std::string, double> fastest_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<nitrate::bench::BenchSuite> suites = nitrate::bench::AllSuites();
    for (const auto& suite : suites) {
        for (const BenchCase& c : suite.cases) {
            benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& state) {
                for (auto _ : state) c.run();
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
            })->ComputeStatistics("min", Fastest)->Unit(benchmark::kMicrosecond);
        }
    }
    // Repetitions in random interleaved order, so that every ratio compares
    // runs spread over the same stretch of time. Flags given later win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=12";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.05";
    args.insert(args.begin() + 1, {repetitions, interleave, minTime});
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& suite : suites) suite.printRatios(reporter.fastest());
    benchmark::Shutdown();
    return 0;
}
