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
// "InPlaceAdd/WxH", "Draw/WxH/LEVEL" and "WeavePass/WxH/LEVEL".
struct BenchCase {
    std::string name;
    size_t bytes;               // picture bytes touched per run
    std::function<void()> run;  // one Draw, pass or add
};

// The vector levels this CPU runs, the scalar reference first.
std::vector<SimdLevel> LevelsOnThisCpu();

// Every case at 640x480, 1280x720 and 1920x1080. The cases keep their state
// alive and must run one at a time.
std::vector<BenchCase> AllCases(const std::vector<SimdLevel>& levels);

// Prints Draw and the pass against the in-place add and the reference, from
// the fastest time of each case.
void PrintRatios(const std::map<std::string, double>& fastest, const std::vector<SimdLevel>& levels);

}  // namespace nitrate::bench
