#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effect/weave_row.h"

namespace nitrate::bench {

inline constexpr const char* kSettings = "s,3,2,1,100,150,5";

// One timed operation on its own prepared picture. Names read
// "Floor/WxH/TEMP", "OldAdd/WxH/TEMP", "Draw/WxH/LEVEL/TEMP" and
// "WeavePass/WxH/LEVEL/TEMP", where TEMP is "hot" (the same picture every
// run, in cache where it fits) or "cold" (the next of pictures of about
// 100 MB in all, so every run streams from memory, as a host's freshly
// built screen does).
struct BenchCase {
    std::string name;
    size_t bytes;               // picture bytes touched per run
    std::function<void()> run;  // one Draw, pass or add
};

// The vector levels this CPU runs, the scalar reference first.
std::vector<SimdLevel> LevelsOnThisCpu();

// Every case at 1280x720, 1920x1080 and 3840x2160. The cases keep their
// state alive and must run one at a time.
std::vector<BenchCase> AllCases(const std::vector<SimdLevel>& levels);

// Prints Draw and the pass against both floors and the reference, from the
// fastest time of each case.
void PrintRatios(const std::map<std::string, double>& fastest, const std::vector<SimdLevel>& levels);

}  // namespace nitrate::bench
