#include "effect/simd_level.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace nitrate {

namespace {

#if defined(NITRATE_X86_64_SIMD)
// AVX-512 needs the OS to save the opmask and all of the ZMM registers on a
// context switch: XCR0 bits 1-2 (SSE, AVX) and 5-7 (opmask, ZMM0-15 upper
// halves, ZMM16-31), readable once CPUID reports OSXSAVE.
bool OsSavesZmmState() {
    uint32_t eax = 1, ebx = 0, ecx = 0, edx = 0;
    asm("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx));
    constexpr uint32_t kOsxsave = 1u << 27;
    if ((ecx & kOsxsave) == 0) return false;
    uint32_t low = 0, high = 0;
    asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr uint32_t kZmmState = 0xE6;
    return (low & kZmmState) == kZmmState;
}
#endif

}  // namespace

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
#endif
#if defined(NITRATE_X86_64_SIMD)
        case SimdLevel::Avx512:
            return __builtin_cpu_supports("avx512bw") && OsSavesZmmState();
#endif
#if defined(NITRATE_WASM_SIMD)
        case SimdLevel::Wasm128:
            return true;  // the module would not have loaded without it
#endif
        default:
            return false;
    }
}

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Sse2:
            return "sse2";
        case SimdLevel::Avx2:
            return "avx2";
        case SimdLevel::Avx512:
            return "avx512";
        case SimdLevel::Wasm128:
            return "simd128";
        case SimdLevel::Reference:
            break;
    }
    return "c";
}

SimdLevel DetectSimdLevel() {
    if (const char* forced = std::getenv("NITRATE_SIMD")) {
        for (SimdLevel level : kSimdLevels) {
            if (std::strcmp(forced, SimdLevelName(level)) == 0 && CpuSupports(level)) return level;
        }
    }
    for (SimdLevel level : {SimdLevel::Avx512, SimdLevel::Avx2, SimdLevel::Sse2, SimdLevel::Wasm128}) {
        if (CpuSupports(level)) return level;
    }
    return SimdLevel::Reference;
}

}  // namespace nitrate
