#pragma once

#include <cstddef>
#include <cstdint>

namespace nitrate::testing {

// 64-bit FNV-1a: folded over bytes as they come, from kDigestStart.
inline constexpr uint64_t kDigestStart = 14695981039346656037ull;

inline uint64_t FoldDigest(uint64_t digest, const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) digest = (digest ^ data[i]) * 1099511628211ull;
    return digest;
}

}  // namespace nitrate::testing
