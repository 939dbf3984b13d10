// Folding with carry-less multiplication, shared by the PCLMULQDQ and the two VPCLMULQDQ engine
// files. Each includes it with its own instruction set enabled; everything here has internal
// linkage, so no file's code can stand in for another's.
#pragma once

#include <immintrin.h>

#include <array>

#include "checksum/crc_engines.h"
#include "checksum/crc_fold.h"

namespace checksum::detail {
namespace {

// The multipliers of `k` as one 128-bit value: for the low half, then for the high half.
inline __m128i Multipliers(FoldConstants k) {
    return _mm_set_epi64x(static_cast<long long>(k.forHighHalf), static_cast<long long>(k.forLowHalf));
}

// A lane moved forward by the distance that `k` was made for.
inline __m128i Fold128(__m128i lane, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

inline __m128i Load128(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The register after the 16 bytes of `lane` (the last lane, everything before it folded in)
// and the `n` bytes at p that follow it: 16 bytes at a time, then the tables.
inline std::uint16_t FinishLane(__m128i lane, const unsigned char* p, std::size_t n) noexcept {
    const __m128i by128 = Multipliers(FoldBy(128));
    for (; n >= 16; p += 16, n -= 16) lane = _mm_xor_si128(Fold128(lane, by128), Load128(p));
    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), lane);
    return CrcUpdatePortable(CrcUpdatePortable(0, last, 16), p, n);
}

// Folds four registers of Wide::kLanes lanes each, 4 * Wide::kBytes bytes at a time, then
// one register at a time, then one lane at a time (see crc_fold.h for why folding is correct).
// Wide supplies the register type and its loads, broadcasts, multiplications and lane access.
template <typename Wide>
std::uint16_t CrcUpdateWide(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    using V = typename Wide::Vector;
    constexpr std::size_t kBytes = Wide::kBytes;
    constexpr unsigned kBits = 8 * kBytes;
    constexpr FoldConstants kByOne = FoldBy(kBits), kByTwo = FoldBy(2 * kBits), kByThree = FoldBy(3 * kBits),
                            kByFour = FoldBy(4 * kBits);
    constexpr std::size_t kLanes = kBytes / 16;
    constexpr auto kLaneFolds = [] {
        std::array<FoldConstants, kLanes> k{};
        for (std::size_t i = 1; i < kLanes; ++i) k[i] = FoldBy(128 * static_cast<unsigned>(i));
        return k;
    }();

    if (n < 4 * kBytes) return CrcUpdatePclmul(reg, p, n);

    // The register enters as an XOR into the first two message bytes.
    V v0 = Wide::Xor(Wide::Load(p), Wide::FromFirstLane(_mm_cvtsi32_si128(reg)));
    V v1 = Wide::Load(p + kBytes);
    V v2 = Wide::Load(p + 2 * kBytes);
    V v3 = Wide::Load(p + 3 * kBytes);
    p += 4 * kBytes;
    n -= 4 * kBytes;

    const V byFour = Wide::Broadcast(Multipliers(kByFour));
    for (; n >= 4 * kBytes; p += 4 * kBytes, n -= 4 * kBytes) {
        v0 = Wide::FoldInto(v0, byFour, Wide::Load(p));
        v1 = Wide::FoldInto(v1, byFour, Wide::Load(p + kBytes));
        v2 = Wide::FoldInto(v2, byFour, Wide::Load(p + 2 * kBytes));
        v3 = Wide::FoldInto(v3, byFour, Wide::Load(p + 3 * kBytes));
    }

    const V byOne = Wide::Broadcast(Multipliers(kByOne));
    V v = Wide::FoldInto(v2, byOne, v3);
    v = Wide::FoldInto(v1, Wide::Broadcast(Multipliers(kByTwo)), v);
    v = Wide::FoldInto(v0, Wide::Broadcast(Multipliers(kByThree)), v);
    for (; n >= kBytes; p += kBytes, n -= kBytes) v = Wide::FoldInto(v, byOne, Wide::Load(p));

    __m128i x = Wide::Lane(v, kLanes - 1);
    for (std::size_t i = 0; i + 1 < kLanes; ++i)
        x = _mm_xor_si128(x, Fold128(Wide::Lane(v, i), Multipliers(kLaneFolds[kLanes - 1 - i])));
    return FinishLane(x, p, n);
}

}  // namespace
}  // namespace checksum::detail
