#pragma once

// The tool's per-pixel passes are plain loops for the compiler to
// vectorize. On x86-64 ELF systems it also builds an AVX2 clone of each,
// picked when the program loads on a CPU that has it; elsewhere (the
// Windows build, WebAssembly) the one baseline version is built.
#if defined(__x86_64__) && defined(__ELF__)
#define NITRATE_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define NITRATE_PIXEL_LOOP
#endif
