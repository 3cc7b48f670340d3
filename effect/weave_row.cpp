#include "effect/weave_row.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace nitrate {

void WeaveRow_C(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                size_t /*slack*/) {
    const uint8_t* const averaging = offsets.averaging;
    const int8_t* const offset = offsets.offset;
    for (size_t k = 0; k < count; ++k) dst[k] = averaging[dst[k] + src[k] + offset[k]];
}

bool CpuSupports(SimdLevel level) {
#if defined(NITRATE_X86_SIMD)
    __builtin_cpu_init();  // the feature bits may be read before constructors run
#endif
    switch (level) {
        case SimdLevel::Reference:
            return true;
#if defined(NITRATE_X86_SIMD)
        case SimdLevel::Sse2:
            return __builtin_cpu_supports("sse2");
        case SimdLevel::Avx2:
            return __builtin_cpu_supports("avx2");
#else
        default:
            return false;
#endif
    }
    return false;
}

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Sse2:
            return "sse2";
        case SimdLevel::Avx2:
            return "avx2";
        case SimdLevel::Reference:
            break;
    }
    return "c";
}

SimdLevel DetectSimdLevel() {
    SimdLevel ceiling = SimdLevel::Avx2;
    if (const char* forced = std::getenv("NITRATE_SIMD")) {
        for (SimdLevel level : {SimdLevel::Reference, SimdLevel::Sse2, SimdLevel::Avx2}) {
            if (std::strcmp(forced, SimdLevelName(level)) == 0) ceiling = level;
        }
    }
    for (SimdLevel level : {SimdLevel::Avx2, SimdLevel::Sse2}) {
        if (level <= ceiling && CpuSupports(level)) return level;
    }
    return SimdLevel::Reference;
}

WeaveRowFn WeaveRowFor(SimdLevel level) {
    switch (level) {
#if defined(NITRATE_X86_SIMD)
        case SimdLevel::Sse2:
            return WeaveRow_SSE2;
        case SimdLevel::Avx2:
            return WeaveRow_AVX2;
#endif
        default:
            return WeaveRow_C;
    }
}

}  // namespace nitrate
