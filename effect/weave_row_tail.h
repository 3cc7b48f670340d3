#pragma once

// Included only by the vector twins. Everything here has internal linkage, so
// each twin gets its own copy compiled with its own instruction set and no
// shared inline instance can leak wider instructions into another path.

#include <cstdint>
#include <cstring>

#include "effect/weave_row.h"

namespace nitrate {
namespace {

WeaveRowOffsets AdvancedBy(const WeaveRowOffsets& offsets, size_t bytes) {
    return {offsets.offset + bytes, offsets.half + bytes, offsets.oddMask + bytes, offsets.averaging};
}

// 0xFF for the first `count` bytes of a vector read at kKeepFirst + 32 - count.
alignas(64) constexpr uint8_t kKeepFirst[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Runs a twin over count bytes: `Whole` takes any multiple of kVectorBytes;
// `Partial` treats one vector but changes only its first `rest` bytes, for
// where the picture goes on past them. At the picture's very end the last
// partial vector goes through small copies, so nothing beyond it is touched.
// The offset tables are padded by at least one vector and need no copy.
template <size_t kVectorBytes,
          void (*Whole)(uint8_t*, const uint8_t*, const WeaveRowOffsets&, size_t),
          void (*Partial)(uint8_t*, const uint8_t*, const WeaveRowOffsets&, size_t)>
void RunWithTail(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& rowOffsets, size_t count,
                 size_t slack) {
    WeaveRowOffsets offsets = rowOffsets;
    // Whole vectors stored on vector boundaries run faster. The head up to the
    // first boundary is a partial vector whose other lanes are this run's own.
    const size_t head = (0u - reinterpret_cast<uintptr_t>(dst)) & (kVectorBytes - 1);
    if (head != 0 && count >= 2 * kVectorBytes) {
        Partial(dst, src, offsets, head);
        dst += head;
        src += head;
        count -= head;
        offsets = AdvancedBy(offsets, head);
    }
    const size_t whole = count & ~(kVectorBytes - 1);
    Whole(dst, src, offsets, whole);
    const size_t rest = count - whole;
    if (rest == 0) return;
    const WeaveRowOffsets tailOffsets = AdvancedBy(offsets, whole);
    if (slack >= kVectorBytes - rest) {
        Partial(dst + whole, src + whole, tailOffsets, rest);
        return;
    }
    // src may overlap dst's tail; both copies are taken before anything is
    // written, as the in-place blend requires.
    uint8_t dstTail[kVectorBytes] = {};
    uint8_t srcTail[kVectorBytes] = {};
    std::memcpy(dstTail, dst + whole, rest);
    std::memcpy(srcTail, src + whole, rest);
    Whole(dstTail, srcTail, tailOffsets, kVectorBytes);
    std::memcpy(dst + whole, dstTail, rest);
}

// Runs an RGBA twin over `pixels` pixels: `Vector` does the kVectorBytes
// bytes at one byte position, which starts a pixel; the pixels left after
// the whole vectors go through the reference, so nothing past them is read.
template <size_t kVectorBytes,
          void (*Vector)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const int8_t*)>
void RunRgbaRow(uint8_t* out, const uint8_t* own, const uint8_t* shifted, const WeaveRowOffsets& offsets,
                size_t pixels) {
    const size_t whole = 4 * pixels & ~(kVectorBytes - 1);
    const uint8_t* const oddMask = offsets.oddMask;
    const int8_t* const half = offsets.half;
    for (size_t k = 0; k < whole; k += kVectorBytes) Vector(out + k, own + k, shifted + k, oddMask + k, half + k);
    WeaveRgbaRow_C(out + whole, own + whole, shifted + whole, AdvancedBy(offsets, whole), pixels - whole / 4);
}

}  // namespace
}  // namespace nitrate
