#pragma once

// The AVX-512 intrinsics, for the twins built with them. The tests build the
// same twins a second time on portable code that gives these names itself
// (NITRATE_PORTABLE_AVX512), so that a CPU without AVX-512 holds them to the
// reference too.
#if !defined(NITRATE_PORTABLE_AVX512)
// GCC 12 reports its own _mm256_undefined_si256 inside these intrinsics as
// (maybe) uninitialized (GCC bug 105593, fixed in 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#endif

namespace nitrate {
namespace {

// Holds two vectors in registers, so that a value used twice is not loaded
// from memory twice; portable code has no such registers to name.
[[gnu::always_inline]] inline void InRegisters(__m512i& a, __m512i& b) {
#if defined(NITRATE_PORTABLE_AVX512)
    static_cast<void>(a);
    static_cast<void>(b);
#else
    asm("" : "+v"(a), "+v"(b));
#endif
}

}  // namespace
}  // namespace nitrate
