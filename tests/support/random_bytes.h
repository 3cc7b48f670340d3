#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nitrate::testing {

// The tests' one source of random data: a 32-bit linear congruential
// generator, the same sequence on every build, so that a recorded session
// or a failing case can be made again from its seed.
inline uint32_t NextDice(uint32_t& dice) { return dice = dice * 1664525u + 1013904223u; }

// `count` bytes of noise, each the generator's top byte.
inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t& dice) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(NextDice(dice) >> 24);
    return bytes;
}

}  // namespace nitrate::testing
