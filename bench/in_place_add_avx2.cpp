// Compiled with -mavx2; used only when the CPU has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace nitrate::bench {

void InPlaceAdd_AVX2(uint8_t* bytes, size_t count, uint8_t amount) {
    const __m256i add = _mm256_set1_epi8(static_cast<char>(amount));
    size_t k = 0;
    for (; k + 32 <= count; k += 32) {
        auto* p = reinterpret_cast<__m256i*>(bytes + k);
        _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), add));
    }
    for (; k < count; ++k) bytes[k] = static_cast<uint8_t>(bytes[k] + amount < 255 ? bytes[k] + amount : 255);
}

}  // namespace nitrate::bench
