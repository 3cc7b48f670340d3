#pragma once

// Included only by the vector twins that keep a pixel in each 32-bit lane,
// each built with its own instruction set; internal linkage, so that no
// copy built with wider instructions leaks into another twin.

#include <array>
#include <cstddef>
#include <cstdint>

namespace nitrate::frontend {
namespace {

// A byte shuffle's indices for `kBytes` bytes in 16-byte halves: byte k of
// each 32-bit lane from byte `pick[k]` of the same lane (-1: zero).
template <size_t kBytes>
std::array<int8_t, kBytes> LanePicks(const int (&pick)[4]) {
    std::array<int8_t, kBytes> bytes{};
    for (size_t k = 0; k < kBytes; ++k) {
        const int from = pick[k % 4];
        bytes[k] = static_cast<int8_t>(from < 0 ? -128 : static_cast<int>(k % 16 / 4 * 4) + from);
    }
    return bytes;
}

// A 32-bit lane of four bytes, each the low byte of its value.
inline int32_t LaneOf(int32_t b0, int32_t b1, int32_t b2, int32_t b3) {
    return static_cast<int32_t>((static_cast<uint32_t>(b0) & 0xFFu) | (static_cast<uint32_t>(b1) & 0xFFu) << 8 |
                                (static_cast<uint32_t>(b2) & 0xFFu) << 16 | (static_cast<uint32_t>(b3) & 0xFFu) << 24);
}

// Two 16-bit halves of a 32-bit lane.
inline int32_t LaneOf(int16_t low, int16_t high) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 | static_cast<uint16_t>(low));
}

}  // namespace
}  // namespace nitrate::frontend
