/*
 * Gathers the benchmark suites into one list, with the frei0r and tool suites added where build
 * macros enable them.
 */
#include "bench/bench_cases.h"

namespace nitrate::bench {

std::vector<BenchSuite> AllSuites() {
    std::vector<BenchSuite> suites = {EffectSuite(LevelsOnThisCpu()), FrontendSuite(), FilmSuite()};
#if defined(NITRATE_BENCH_FREI0R)
    suites.push_back(Frei0rSuite());
#endif
#if defined(NITRATE_BENCH_TOOL)
    suites.push_back(ToolSuite());
#endif
    return suites;
}

}  // namespace nitrate::bench
