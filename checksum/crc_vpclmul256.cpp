// The VPCLMULQDQ engine at AVX2 width, for CPUs that have VPCLMULQDQ without AVX-512: four
// 256-bit registers, eight 128-bit lanes, folded 128 bytes at a time (see crc_fold.h for why
// folding is correct). Compiled with AVX2 and VPCLMULQDQ enabled; called only when the CPU and
// the operating system support both.
#include <immintrin.h>

#include "checksum/crc_engines.h"
#include "checksum/crc_fold.h"

namespace checksum::detail {
namespace {

constexpr FoldConstants kFold1024 = FoldBy(1024);
constexpr FoldConstants kFold768 = FoldBy(768);
constexpr FoldConstants kFold512 = FoldBy(512);
constexpr FoldConstants kFold256 = FoldBy(256);
constexpr FoldConstants kFold128 = FoldBy(128);

__m128i Multipliers(FoldConstants k) {
    return _mm_set_epi64x(static_cast<long long>(k.forHighHalf), static_cast<long long>(k.forLowHalf));
}

__m256i Multipliers256(FoldConstants k) { return _mm256_broadcastsi128_si256(Multipliers(k)); }

// Each of the two lanes moved forward by the distance that `k` was made for, XORed with `next`.
__m256i FoldInto(__m256i lanes, __m256i k, __m256i next) {
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lanes, k, 0x00),
                                             _mm256_clmulepi64_epi128(lanes, k, 0x11)),
                            next);
}

__m128i Fold(__m128i lane, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

__m256i Load256(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
__m128i Load128(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

std::uint16_t CrcUpdateVpclmul256(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    if (n < 128) return CrcUpdatePclmul(reg, p, n);

    __m256i y0 = _mm256_xor_si256(Load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(reg)));
    __m256i y1 = Load256(p + 32);
    __m256i y2 = Load256(p + 64);
    __m256i y3 = Load256(p + 96);
    p += 128;
    n -= 128;

    const __m256i k1024 = Multipliers256(kFold1024);
    for (; n >= 128; p += 128, n -= 128) {
        y0 = FoldInto(y0, k1024, Load256(p));
        y1 = FoldInto(y1, k1024, Load256(p + 32));
        y2 = FoldInto(y2, k1024, Load256(p + 64));
        y3 = FoldInto(y3, k1024, Load256(p + 96));
    }

    // Four registers into one, then 32 bytes at a time.
    const __m256i k256 = Multipliers256(kFold256);
    __m256i y = FoldInto(y2, k256, y3);
    y = FoldInto(y1, Multipliers256(kFold512), y);
    y = FoldInto(y0, Multipliers256(kFold768), y);
    for (; n >= 32; p += 32, n -= 32) y = FoldInto(y, k256, Load256(p));

    // Two lanes into one, then 16 bytes at a time.
    const __m128i k128 = Multipliers(kFold128);
    __m128i x = _mm_xor_si128(_mm256_extracti128_si256(y, 1), Fold(_mm256_castsi256_si128(y), k128));
    for (; n >= 16; p += 16, n -= 16) x = _mm_xor_si128(Fold(x, k128), Load128(p));

    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
    return CrcUpdatePortable(CrcUpdatePortable(0, last, 16), p, n);
}

}  // namespace checksum::detail
