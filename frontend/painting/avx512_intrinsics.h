#pragma once

// The AVX-512 intrinsics, for the twins built with them. GCC 12 reports its
// own _mm256_undefined_si256 inside these intrinsics as (maybe)
// uninitialized (GCC bug 105593, fixed in 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
