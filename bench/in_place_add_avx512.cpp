// Compiled with -mavx512f -mavx512bw; used only when the CPU and OS run AVX-512.
#include <immintrin.h>

#include "bench/in_place_add_scalar.h"

namespace nitrate::bench {

void AlignedInPlaceAdd_AVX512(uint8_t* bytes, size_t count, uint8_t amount) {
    const size_t head = HeadTo64(bytes, count);
    ScalarAdd(bytes, head, amount);
    const __m512i add = _mm512_set1_epi8(static_cast<char>(amount));
    size_t k = head;
    for (; k + 64 <= count; k += 64) {
        void* p = bytes + k;
        _mm512_store_si512(p, _mm512_adds_epu8(_mm512_load_si512(p), add));
    }
    ScalarAdd(bytes + k, count - k, amount);
}

}  // namespace nitrate::bench
