// The PCLMULQDQ engine: four 128-bit lanes folded 64 bytes at a time (see crc_fold.h for why
// folding is correct). Compiled with -mpclmul; called only when the CPU has the instruction.
#include <immintrin.h>

#include <array>

#include "checksum/crc_engines.h"
#include "checksum/crc_fold.h"

namespace checksum::detail {
namespace {

// Four lanes keep enough multiplications in flight to cover their latency; more lanes
// measured slower (the multiplier unit, not latency, is then the limit).
constexpr int kLanes = 4;

// Multipliers that fold a lane forward by 1 to kLanes lanes (128 bits each).
constexpr auto kFoldByLanes = [] {
    std::array<FoldConstants, kLanes + 1> constants{};
    for (int i = 1; i <= kLanes; ++i) constants[i] = FoldBy(128 * static_cast<unsigned>(i));
    return constants;
}();

__m128i Multipliers(FoldConstants k) {
    return _mm_set_epi64x(static_cast<long long>(k.forHighHalf), static_cast<long long>(k.forLowHalf));
}

// A lane moved forward by the distance that `k` was made for.
__m128i Fold(__m128i lane, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

__m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

std::uint16_t CrcUpdatePclmul(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    constexpr std::size_t kBlock = kLanes * 16;
    if (n < kBlock) return CrcUpdatePortable(reg, p, n);

    __m128i x[kLanes];
    for (int i = 0; i < kLanes; ++i) x[i] = Load(p + 16 * i);
    // The register enters as an XOR into the first two message bytes.
    x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(reg));
    p += kBlock;
    n -= kBlock;

    const __m128i kBlockFold = Multipliers(kFoldByLanes[kLanes]);
    for (; n >= kBlock; p += kBlock, n -= kBlock)
        for (int i = 0; i < kLanes; ++i) x[i] = _mm_xor_si128(Fold(x[i], kBlockFold), Load(p + 16 * i));

    // Every lane onto the last one, then 16 bytes at a time.
    __m128i last = x[kLanes - 1];
    for (int i = 0; i < kLanes - 1; ++i)
        last = _mm_xor_si128(last, Fold(x[i], Multipliers(kFoldByLanes[kLanes - 1 - i])));
    const __m128i k128 = Multipliers(kFoldByLanes[1]);
    for (; n >= 16; p += 16, n -= 16) last = _mm_xor_si128(Fold(last, k128), Load(p));

    alignas(16) unsigned char bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), last);
    return CrcUpdatePortable(CrcUpdatePortable(0, bytes, 16), p, n);
}

}  // namespace checksum::detail
