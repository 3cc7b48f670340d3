// Compiled with -mavx2; used only when the CPU has AVX2.
#include <immintrin.h>

#include "bench/in_place_add_scalar.h"

namespace nitrate::bench {

void InPlaceAdd_AVX2(uint8_t* bytes, size_t count, uint8_t amount) {
    const __m256i add = _mm256_set1_epi8(static_cast<char>(amount));
    size_t k = 0;
    for (; k + 32 <= count; k += 32) {
        auto* p = reinterpret_cast<__m256i*>(bytes + k);
        _mm256_storeu_si256(p, _mm256_adds_epu8(_mm256_loadu_si256(p), add));
    }
    // Adds to the 0 to 31 bytes left: with count 100 the loop ends at k = 96 and 4 remain.
    ScalarAdd(bytes + k, count - k, amount);
}

void AlignedInPlaceAdd_AVX2(uint8_t* bytes, size_t count, uint8_t amount) {
    const size_t head = HeadTo64(bytes, count);
    ScalarAdd(bytes, head, amount);
    const __m256i add = _mm256_set1_epi8(static_cast<char>(amount));
    size_t k = head;
    // The aligned loads and stores fault off a 32-byte boundary, so k must start at a multiple of
    // 64 in memory: a picture 16 bytes past a page has head 48. If count ends sooner, head equals
    // count and the loop is skipped.
    for (; k + 64 <= count; k += 64) {
        auto* p = reinterpret_cast<__m256i*>(bytes + k);
        _mm256_store_si256(p, _mm256_adds_epu8(_mm256_load_si256(p), add));
        _mm256_store_si256(p + 1, _mm256_adds_epu8(_mm256_load_si256(p + 1), add));
    }
    ScalarAdd(bytes + k, count - k, amount);
}

}  // namespace nitrate::bench
