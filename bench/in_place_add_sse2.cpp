// Compiled with -msse2; used only when the CPU has SSE2.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace nitrate::bench {

void InPlaceAdd_SSE2(uint8_t* bytes, size_t count, uint8_t amount) {
    const __m128i add = _mm_set1_epi8(static_cast<char>(amount));
    size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        auto* p = reinterpret_cast<__m128i*>(bytes + k);
        _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
    }
    for (; k < count; ++k) bytes[k] = static_cast<uint8_t>(bytes[k] + amount < 255 ? bytes[k] + amount : 255);
}

}  // namespace nitrate::bench
