// Compiled with -msse2; used only when the CPU has SSE2.
#include <emmintrin.h>

#include "bench/in_place_add_scalar.h"

namespace nitrate::bench {

void InPlaceAdd_SSE2(uint8_t* bytes, size_t count, uint8_t amount) {
    const __m128i add = _mm_set1_epi8(static_cast<char>(amount));
    size_t k = 0;
    // The condition admits whole blocks alone, so no load passes the end: with count 35, blocks
    // start at 0 and 16 and ScalarAdd takes the last 3 bytes.
    for (; k + 16 <= count; k += 16) {
        auto* p = reinterpret_cast<__m128i*>(bytes + k);
        _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
    }
    ScalarAdd(bytes + k, count - k, amount);
}

void AlignedInPlaceAdd_SSE2(uint8_t* bytes, size_t count, uint8_t amount) {
    // The aligned loads and stores below fault unless their address is a multiple of 16, so
    // ScalarAdd first handles the leading bytes.
    const size_t head = HeadTo64(bytes, count);
    ScalarAdd(bytes, head, amount);
    const __m128i add = _mm_set1_epi8(static_cast<char>(amount));
    size_t k = head;
    for (; k + 64 <= count; k += 64) {
        auto* p = reinterpret_cast<__m128i*>(bytes + k);
        for (int v = 0; v < 4; ++v) _mm_store_si128(p + v, _mm_adds_epu8(_mm_load_si128(p + v), add));
    }
    ScalarAdd(bytes + k, count - k, amount);
}

}  // namespace nitrate::bench
