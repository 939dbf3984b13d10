// The VPCLMULQDQ engine at AVX-512 width: four 512-bit registers, sixteen 128-bit lanes, folded
// 256 bytes at a time. Compiled with AVX-512 and VPCLMULQDQ enabled; called only when the CPU
// and the operating system support both.
#include "checksum/crc_clmul.h"

namespace checksum::detail {
namespace {

struct Avx512 {
    using Vector = __m512i;
    static constexpr std::size_t kBytes = 64;
    static Vector Load(const unsigned char* p) { return _mm512_loadu_si512(p); }
    static Vector Xor(Vector a, Vector b) { return _mm512_xor_si512(a, b); }
    static Vector FromFirstLane(__m128i x) { return _mm512_zextsi128_si512(x); }
    static Vector Broadcast(__m128i x) { return _mm512_broadcast_i32x4(x); }
    static __m128i Lane(Vector v, std::size_t i) {
        switch (i) {
            case 0: return _mm512_extracti32x4_epi32(v, 0);
            case 1: return _mm512_extracti32x4_epi32(v, 1);
            case 2: return _mm512_extracti32x4_epi32(v, 2);
            default: return _mm512_extracti32x4_epi32(v, 3);
        }
    }
    // Each lane moved forward by the distance that k was made for, XORed with next.
    static Vector FoldInto(Vector lanes, Vector k, Vector next) {
        return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, k, 0x00),
                                         _mm512_clmulepi64_epi128(lanes, k, 0x11), next, 0x96);
    }
};

}  // namespace

std::uint16_t CrcUpdateVpclmul(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    return CrcUpdateWide<Avx512>(reg, p, n);
}

}  // namespace checksum::detail
