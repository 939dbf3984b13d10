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

// The register from zero over the 16 bytes of `lane`: fold its first half onto its second, fold
// the 96 bits left to 64, then Barrett reduction (see crc_fold.h).
inline std::uint16_t ReduceLane(__m128i lane) noexcept {
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    const __m128i fold = _mm_set_epi64x(static_cast<long long>(kBarrett.foldHalf), 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(lane, 8), _mm_clmulepi64_si128(lane, fold, 0x10));
    const __m128i word = _mm_cvtsi64_si128(static_cast<long long>(kBarrett.foldWord));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), word, 0x00), _mm_srli_si128(x, 4));
    const __m128i barrett =
        _mm_set_epi64x(static_cast<long long>(kBarrett.quotient), static_cast<long long>(kBarrett.poly));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    return static_cast<std::uint16_t>(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
}

// The register after the 16 bytes of `lane` (the last lane, everything before it folded in)
// and the `n` bytes at p that follow it: 16 bytes at a time, then the tables for the rest.
inline std::uint16_t FinishLane(__m128i lane, const unsigned char* p, std::size_t n) noexcept {
    constexpr FoldConstants kBy128 = FoldBy(128);
    const __m128i by128 = Multipliers(kBy128);
    for (; n >= 16; p += 16, n -= 16) lane = _mm_xor_si128(Fold128(lane, by128), Load128(p));
    const std::uint16_t reg = ReduceLane(lane);
    return n == 0 ? reg : CrcUpdatePortable(reg, p, n);
}

// Four 128-bit lanes folded 64 bytes at a time (see crc_fold.h for why folding is correct); four
// keep enough multiplications in flight to cover their latency, more measured slower (the
// multiplier unit, not latency, is then the limit). Inline, so that each engine file has its
// own copy for short buffers, encoded for the instructions that file is built with.
inline std::uint16_t CrcUpdate128(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    constexpr int kLanes = 4;
    constexpr std::size_t kBlock = kLanes * 16;
    if (n < kPortableBelow) return CrcUpdatePortable(reg, p, n);
    // The register enters as an XOR into the first two message bytes.
    const __m128i first = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(reg));
    if (n < kBlock) return FinishLane(first, p + 16, n - 16);

    __m128i x[kLanes] = {first, Load128(p + 16), Load128(p + 32), Load128(p + 48)};
    p += kBlock;
    n -= kBlock;
    constexpr FoldConstants kByBlock = FoldBy(128 * kLanes);
    constexpr std::array<FoldConstants, kLanes> kByLanes = {FoldBy(128 * 3), FoldBy(128 * 2), FoldBy(128)};
    const __m128i blockFold = Multipliers(kByBlock);
    for (; n >= kBlock; p += kBlock, n -= kBlock)
        for (int i = 0; i < kLanes; ++i) x[i] = _mm_xor_si128(Fold128(x[i], blockFold), Load128(p + 16 * i));

    // Every lane onto the last one.
    __m128i last = x[kLanes - 1];
    for (int i = 0; i < kLanes - 1; ++i)
        last = _mm_xor_si128(last, Fold128(x[i], Multipliers(kByLanes[i])));
    return FinishLane(last, p, n);
}

// Folds four registers of Wide::kLanes lanes each, 4 * Wide::kBytes bytes at a time (when the
// input has that many), then one register at a time, then its lanes onto one, then one lane at
// a time (see crc_fold.h for why folding is correct).
// Wide supplies the register type and its loads, broadcasts, multiplications and lane access.
template <typename Wide>
std::uint16_t CrcUpdateWide(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    using V = typename Wide::Vector;
    constexpr std::size_t kBytes = Wide::kBytes;
    constexpr unsigned kBits = 8 * kBytes;
    constexpr FoldConstants kByOne = FoldBy(kBits), kByTwo = FoldBy(2 * kBits), kByThree = FoldBy(3 * kBits),
                            kByFour = FoldBy(4 * kBits);
    constexpr std::size_t kLanes = kBytes / 16;
    // Per lane, the multipliers that move it onto the last lane; zero for the last lane itself.
    alignas(64) static constexpr auto kOntoLastLane = [] {
        std::array<std::uint64_t, 2 * kLanes> k{};
        for (std::size_t i = 0; i + 1 < kLanes; ++i) {
            const FoldConstants f = FoldBy(128 * static_cast<unsigned>(kLanes - 1 - i));
            k[2 * i] = f.forLowHalf;
            k[2 * i + 1] = f.forHighHalf;
        }
        return k;
    }();

    if (n < kBytes) return CrcUpdate128(reg, p, n);

    // The register enters as an XOR into the first two message bytes.
    const V first = Wide::Xor(Wide::Load(p), Wide::FromFirstLane(_mm_cvtsi32_si128(reg)));
    const V byOne = Wide::Broadcast(Multipliers(kByOne));
    V v = first;
    if (n < 4 * kBytes) {
        p += kBytes;
        n -= kBytes;
    } else {
        V v0 = first;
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
        v = Wide::FoldInto(v2, byOne, v3);
        v = Wide::FoldInto(v1, Wide::Broadcast(Multipliers(kByTwo)), v);
        v = Wide::FoldInto(v0, Wide::Broadcast(Multipliers(kByThree)), v);
    }
    for (; n >= kBytes; p += kBytes, n -= kBytes) v = Wide::FoldInto(v, byOne, Wide::Load(p));

    // All lanes onto the last in one multiplication of the whole register, then summed.
    const V moved = Wide::FoldInto(v, Wide::Load(reinterpret_cast<const unsigned char*>(kOntoLastLane.data())),
                                   Wide::FromFirstLane(_mm_setzero_si128()));
    __m128i x = Wide::Lane(v, kLanes - 1);
    for (std::size_t i = 0; i + 1 < kLanes; ++i) x = _mm_xor_si128(x, Wide::Lane(moved, i));
    return FinishLane(x, p, n);
}

}  // namespace
}  // namespace checksum::detail
