// The VPCLMULQDQ engine: four 512-bit registers, sixteen 128-bit lanes, folded 256 bytes at a
// time (see crc_fold.h for why folding is correct). Compiled with AVX-512 and VPCLMULQDQ
// enabled; called only when the CPU and the operating system support both.
#include <immintrin.h>

#include "checksum/crc_engines.h"
#include "checksum/crc_fold.h"

namespace checksum::detail {
namespace {

constexpr FoldConstants kFold2048 = FoldBy(2048);
constexpr FoldConstants kFold1536 = FoldBy(1536);
constexpr FoldConstants kFold1024 = FoldBy(1024);
constexpr FoldConstants kFold512 = FoldBy(512);
constexpr FoldConstants kFold384 = FoldBy(384);
constexpr FoldConstants kFold256 = FoldBy(256);
constexpr FoldConstants kFold128 = FoldBy(128);

__m128i Multipliers(FoldConstants k) {
    return _mm_set_epi64x(static_cast<long long>(k.forHighHalf), static_cast<long long>(k.forLowHalf));
}

__m512i Multipliers512(FoldConstants k) { return _mm512_broadcast_i32x4(Multipliers(k)); }

// Each of the four lanes moved forward by the distance that `k` was made for, XORed with `next`.
__m512i FoldInto(__m512i lanes, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, k, 0x00),
                                     _mm512_clmulepi64_epi128(lanes, k, 0x11), next, 0x96);
}

__m128i Fold(__m128i lane, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

__m512i Load512(const unsigned char* p) { return _mm512_loadu_si512(p); }
__m128i Load128(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

std::uint16_t CrcUpdateVpclmul(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    if (n < 256) return CrcUpdatePclmul(reg, p, n);

    __m512i z0 = _mm512_xor_si512(Load512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(reg)));
    __m512i z1 = Load512(p + 64);
    __m512i z2 = Load512(p + 128);
    __m512i z3 = Load512(p + 192);
    p += 256;
    n -= 256;

    const __m512i k2048 = Multipliers512(kFold2048);
    for (; n >= 256; p += 256, n -= 256) {
        z0 = FoldInto(z0, k2048, Load512(p));
        z1 = FoldInto(z1, k2048, Load512(p + 64));
        z2 = FoldInto(z2, k2048, Load512(p + 128));
        z3 = FoldInto(z3, k2048, Load512(p + 192));
    }

    // Four registers into one, then 64 bytes at a time.
    const __m512i k512 = Multipliers512(kFold512);
    __m512i z = FoldInto(z2, k512, z3);
    z = FoldInto(z1, Multipliers512(kFold1024), z);
    z = FoldInto(z0, Multipliers512(kFold1536), z);
    for (; n >= 64; p += 64, n -= 64) z = FoldInto(z, k512, Load512(p));

    // Four lanes into one, then 16 bytes at a time.
    const __m128i k128 = Multipliers(kFold128);
    __m128i x = _mm512_extracti32x4_epi32(z, 3);
    x = _mm_xor_si128(x, Fold(_mm512_extracti32x4_epi32(z, 2), k128));
    x = _mm_xor_si128(x, Fold(_mm512_extracti32x4_epi32(z, 1), Multipliers(kFold256)));
    x = _mm_xor_si128(x, Fold(_mm512_extracti32x4_epi32(z, 0), Multipliers(kFold384)));
    for (; n >= 16; p += 16, n -= 16) x = _mm_xor_si128(Fold(x, k128), Load128(p));

    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
    return CrcUpdatePortable(CrcUpdatePortable(0, last, 16), p, n);
}

}  // namespace checksum::detail
