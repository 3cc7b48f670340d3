#pragma once

namespace nitrate {

// The vector instruction sets the passes have twins for, and which of them
// this build and this CPU run.
enum class SimdLevel { Reference, Sse2, Avx2, Avx512, Wasm128 };
inline constexpr SimdLevel kSimdLevels[] = {SimdLevel::Reference, SimdLevel::Sse2, SimdLevel::Avx2,
                                            SimdLevel::Avx512, SimdLevel::Wasm128};

// The best level this build and CPU run. NITRATE_SIMD ("c", "sse2", "avx2",
// "avx512", "simd128") set at start-up picks a lower one the CPU runs; a
// level it does not run leaves the best.
SimdLevel DetectSimdLevel();
// Whether this build has the level's twin and this CPU (and its OS) runs it.
bool CpuSupports(SimdLevel level);
const char* SimdLevelName(SimdLevel level);

}  // namespace nitrate
