#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/simd_level.h"

namespace nitrate {

// A row's view of the frame's offsets, one entry per byte, already advanced
// to the row's first byte. The reference reads `offset` through the averaging
// table; the vector twins read the same offsets pre-split into the parts that
// saturating byte arithmetic needs.
struct WeaveRowOffsets {
    const int8_t* offset;     // o, the grain-and-flicker offset
    const int8_t* half;       // h = floor((o + 1) / 2)
    const uint8_t* oddMask;   // o & 1
    const uint8_t* averaging; // averaging table, indexed from -128 to 639
};

// dst[k] = L[dst[k] + src[k] + o[k]] for k < count, in increasing k. src may
// be dst itself or lie any distance after it: each byte of src is read before
// the same position of dst is written, so the blend is correct in place.
// `slack` is how many bytes after src + count (and so after dst + count) still
// belong to the picture: a twin may read them and write them back unchanged,
// and never touches anything beyond.
using WeaveRowFn = void (*)(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets,
                            size_t count, size_t slack);

void WeaveRow_C(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                size_t slack);
#if defined(NITRATE_X86_SIMD)
void WeaveRow_SSE2(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                   size_t slack);
void WeaveRow_AVX2(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                   size_t slack);
#endif
#if defined(NITRATE_X86_64_SIMD)
// 64-bit builds only: it keeps 24 of the 32 vector registers for the offsets.
void WeaveRow_AVX512(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                     size_t slack);
#endif

#if defined(NITRATE_WASM_SIMD)
// WebAssembly SIMD: built only into the module for runtimes that validate it.
void WeaveRow_WASM128(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count,
                      size_t slack);
#endif

// The weave of 4-byte pixels from one picture into another, as our hosts
// paint RGBA frames: out[k] = L[own[k] + shifted[k] + o[k]] for the three
// colour bytes of each of `pixels` pixels, and the fourth byte own's, with
// the offsets laid out four bytes a pixel (see SpreadRgbaOffsets). out may
// be own itself but overlaps neither otherwise; nothing is read or written
// past the `pixels` pixels of any of them.
using WeaveRgbaRowFn = void (*)(uint8_t* out, const uint8_t* own, const uint8_t* shifted,
                                const WeaveRowOffsets& offsets, size_t pixels);

void WeaveRgbaRow_C(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const WeaveRowOffsets& offsets,
                    size_t pixels);
#if defined(NITRATE_X86_SIMD)
void WeaveRgbaRow_SSE2(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const WeaveRowOffsets& offsets,
                       size_t pixels);
void WeaveRgbaRow_AVX2(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const WeaveRowOffsets& offsets,
                       size_t pixels);
#endif
#if defined(NITRATE_X86_64_SIMD)
void WeaveRgbaRow_AVX512(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const WeaveRowOffsets& offsets,
                         size_t pixels);
#endif
#if defined(NITRATE_WASM_SIMD)
void WeaveRgbaRow_WASM128(uint8_t* out, const uint8_t* own, const uint8_t* shifted,
                          const WeaveRowOffsets& offsets, size_t pixels);
#endif

// The weave row's twins for a level CpuSupports.
WeaveRowFn WeaveRowFor(SimdLevel level);
WeaveRgbaRowFn WeaveRgbaRowFor(SimdLevel level);

}  // namespace nitrate
