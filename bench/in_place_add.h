#pragma once

#include <cstddef>
#include <cstdint>

namespace nitrate::bench {

// Floors for any in-place pass over a picture: one saturating add per byte,
// read and written back.
//
// The fair floor: a scalar head up to 64-byte alignment, then aligned stores
// at the widest vectors this build and CPU have (one AVX-512 vector or two
// AVX2 vectors a step).
void AlignedInPlaceAdd(uint8_t* bytes, size_t count, uint8_t amount);

// The floor of the first benchmarks, kept for continuity: unaligned 32-byte
// steps (16 without AVX2), whose stores straddle cache lines on most pictures.
void InPlaceAdd(uint8_t* bytes, size_t count, uint8_t amount);

// The vector width the fair floor runs at here, for the report.
const char* AlignedInPlaceAddWidth();

}  // namespace nitrate::bench
