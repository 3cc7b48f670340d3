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

// The screens every suite measures, named "WxH".
struct Screen {
    int32_t width, height;
};
inline constexpr Screen kScreens[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};
std::string ScreenName(Screen screen);

// Fills a benchmark picture with the same busy pattern everywhere.
void FillPicture(uint8_t* bytes, size_t count);

// The fastest time of each case, in seconds, by name.
using FastestRuns = std::map<std::string, double>;
double FastestOf(const FastestRuns& fastest, const std::string& name);

// Cases that belong together, and the table of ratios they make. The cases
// keep their state alive and must run one at a time.
struct BenchSuite {
    std::vector<BenchCase> cases;
    std::function<void(const FastestRuns&)> printRatios;
};

// The vector levels this CPU runs, the scalar reference first.
std::vector<SimdLevel> LevelsOnThisCpu();

// Draw and the weave pass at every level, hot and cold, at 1280x720,
// 1920x1080 and 3840x2160, against both floors and the reference.
BenchSuite EffectSuite(const std::vector<SimdLevel>& levels);
// The passes our own hosts add (tone, vignette) beside Draw.
BenchSuite FrontendSuite();
// The tool's encoding of a frame beside the effect on it.
BenchSuite ToolSuite();
// The frei0r filter's update beside Draw on the same picture, and seeking.
BenchSuite Frei0rSuite();
// Stepping over film frames and jumping between them.
BenchSuite FilmSuite();

// Every suite this build has.
std::vector<BenchSuite> AllSuites();

}  // namespace nitrate::bench
