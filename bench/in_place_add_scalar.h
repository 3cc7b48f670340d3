#pragma once

#include <cstddef>
#include <cstdint>

namespace nitrate::bench {

inline void ScalarAdd(uint8_t* bytes, size_t count, uint8_t amount) {
    for (size_t k = 0; k < count; ++k) {
        bytes[k] = static_cast<uint8_t>(bytes[k] + amount < 255 ? bytes[k] + amount : 255);
    }
}

// Bytes before the first 64-byte boundary, at most `count`.
inline size_t HeadTo64(const uint8_t* bytes, size_t count) {
    const size_t head = (0u - reinterpret_cast<uintptr_t>(bytes)) & 63u;
    return head < count ? head : count;
}

}  // namespace nitrate::bench
