#pragma once

#include <cstddef>
#include <cstdint>

namespace nitrate::bench {

// The floor for any in-place pass over a picture: one saturating add per
// byte, read and written back, at the widest vector width this CPU has.
void InPlaceAdd(uint8_t* bytes, size_t count, uint8_t amount);

}  // namespace nitrate::bench
