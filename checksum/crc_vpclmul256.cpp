// The VPCLMULQDQ engine at AVX2 width, for CPUs that have VPCLMULQDQ without AVX-512: four
// 256-bit registers, eight 128-bit lanes, folded 128 bytes at a time. Compiled with AVX2 and
// VPCLMULQDQ enabled; called only when the CPU and the operating system support both.
#include "checksum/crc_clmul.h"

namespace checksum::detail {
namespace {

struct Avx2 {
    using Vector = __m256i;
    static constexpr std::size_t kBytes = 32;
    static Vector Load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Vector Xor(Vector a, Vector b) { return _mm256_xor_si256(a, b); }
    static Vector FromFirstLane(__m128i x) { return _mm256_zextsi128_si256(x); }
    static Vector Broadcast(__m128i x) { return _mm256_broadcastsi128_si256(x); }
    static __m128i Lane(Vector v, std::size_t i) {
        return i == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
    }
    // Each lane moved forward by the distance that k was made for, XORed with next.
    static Vector FoldInto(Vector lanes, Vector k, Vector next) {
        return Xor(Xor(_mm256_clmulepi64_epi128(lanes, k, 0x00), _mm256_clmulepi64_epi128(lanes, k, 0x11)), next);
    }
};

}  // namespace

std::uint16_t CrcUpdateVpclmul256(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    return CrcUpdateWide<Avx2>(reg, p, n);
}

}  // namespace checksum::detail
