/*
 * Chooses an in-place add by what the CPU supports and forwards to it. The aligned add and its
 * reported width come from the same cached pick, so the report names the code that ran; the older
 * add makes its own choice and stops at AVX2. Builds without x86 SIMD use ScalarAdd for both.
 */
#include "bench/in_place_add.h"

#include "bench/in_place_add_scalar.h"
#include "effect/weave_row.h"

namespace nitrate::bench {

#if defined(NITRATE_X86_SIMD)
void InPlaceAdd_SSE2(uint8_t* bytes, size_t count, uint8_t amount);
void InPlaceAdd_AVX2(uint8_t* bytes, size_t count, uint8_t amount);
void AlignedInPlaceAdd_SSE2(uint8_t* bytes, size_t count, uint8_t amount);
void AlignedInPlaceAdd_AVX2(uint8_t* bytes, size_t count, uint8_t amount);
#endif
#if defined(NITRATE_X86_64_SIMD)
void AlignedInPlaceAdd_AVX512(uint8_t* bytes, size_t count, uint8_t amount);
#endif

namespace {

using AddFn = void (*)(uint8_t*, size_t, uint8_t);

struct Widest {
    AddFn add;
    const char* width;
};

// Tests the widest first, as a CPU with AVX-512 passes the later tests too.
Widest WidestAlignedAdd() {
#if defined(NITRATE_X86_64_SIMD)
    if (CpuSupports(SimdLevel::Avx512)) return {AlignedInPlaceAdd_AVX512, "avx512"};
#endif
#if defined(NITRATE_X86_SIMD)
    if (CpuSupports(SimdLevel::Avx2)) return {AlignedInPlaceAdd_AVX2, "avx2"};
    if (CpuSupports(SimdLevel::Sse2)) return {AlignedInPlaceAdd_SSE2, "sse2"};
#endif
    return {ScalarAdd, "c"};
}

const Widest& Picked() {
    // Set on the first call and kept, so that later timed calls don't ask about the CPU again.
    static const Widest widest = WidestAlignedAdd();
    return widest;
}

}  // namespace

void AlignedInPlaceAdd(uint8_t* bytes, size_t count, uint8_t amount) { Picked().add(bytes, count, amount); }

const char* AlignedInPlaceAddWidth() { return Picked().width; }

void InPlaceAdd(uint8_t* bytes, size_t count, uint8_t amount) {
#if defined(NITRATE_X86_SIMD)
    static const bool avx2 = CpuSupports(SimdLevel::Avx2);
    static const bool sse2 = CpuSupports(SimdLevel::Sse2);
    if (avx2) return InPlaceAdd_AVX2(bytes, count, amount);
    if (sse2) return InPlaceAdd_SSE2(bytes, count, amount);
#endif
    ScalarAdd(bytes, count, amount);
}

}  // namespace nitrate::bench
