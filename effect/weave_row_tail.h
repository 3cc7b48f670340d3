#pragma once

// Included only by the vector twins. Everything here has internal linkage, so
// each twin gets its own copy compiled with its own instruction set and no
// shared inline instance can leak wider instructions into another path.

#include <cstring>

#include "effect/weave_row.h"

namespace nitrate {
namespace {

WeaveRowOffsets AdvancedBy(const WeaveRowOffsets& offsets, size_t bytes) {
    return {offsets.offset + bytes, offsets.raise + bytes, offsets.lower + bytes,
            offsets.oddMask + bytes, offsets.averaging};
}

// Runs a whole-vector kernel over count bytes. The last partial vector goes
// through small copies so that no load or store passes the end of dst or src.
// The offset tables are padded by at least one vector, so they need no copy.
template <size_t kVectorBytes, void (*Whole)(uint8_t*, const uint8_t*, const WeaveRowOffsets&,
                                             size_t)>
void RunWithTail(uint8_t* dst, const uint8_t* src, const WeaveRowOffsets& offsets, size_t count) {
    const size_t whole = count & ~(kVectorBytes - 1);
    Whole(dst, src, offsets, whole);
    const size_t rest = count - whole;
    if (rest == 0) return;
    // src may overlap dst's tail; both copies are taken before anything is
    // written, as the in-place blend requires.
    uint8_t dstTail[kVectorBytes] = {};
    uint8_t srcTail[kVectorBytes] = {};
    std::memcpy(dstTail, dst + whole, rest);
    std::memcpy(srcTail, src + whole, rest);
    Whole(dstTail, srcTail, AdvancedBy(offsets, whole), kVectorBytes);
    std::memcpy(dst + whole, dstTail, rest);
}

}  // namespace
}  // namespace nitrate
