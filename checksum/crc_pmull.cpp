// The PMULL engine for 64-bit ARM: four 128-bit lanes folded 64 bytes at a time with the
// carry-less multiplication of ARMv8's cryptography extension, then Barrett reduction; the same
// folding as the x86 paths, with the same constants (see crc_fold.h). Compiled with that
// extension enabled; called only when the CPU has it.
#include <arm_neon.h>

#include <array>

#include "checksum/crc_engines.h"
#include "checksum/crc_fold.h"

namespace checksum::detail {
namespace {

using Lane = poly64x2_t;

// Two 64-bit halves as one lane: `low` in bits 0-63.
inline Lane Combine(std::uint64_t low, std::uint64_t high) {
    return vreinterpretq_p64_u64(vcombine_u64(vcreate_u64(low), vcreate_u64(high)));
}
inline std::uint64_t LowHalf(Lane v) { return vgetq_lane_u64(vreinterpretq_u64_p64(v), 0); }

// The multipliers of `k` as one lane: for the low half, then for the high half.
inline Lane Multipliers(FoldConstants k) { return Combine(k.forLowHalf, k.forHighHalf); }

inline Lane Load128(const unsigned char* p) { return vreinterpretq_p64_u8(vld1q_u8(p)); }

inline Lane Xor(Lane a, Lane b) {
    return vreinterpretq_p64_u8(veorq_u8(vreinterpretq_u8_p64(a), vreinterpretq_u8_p64(b)));
}

// The 128-bit carry-less product of two 64-bit values.
inline Lane Multiply(std::uint64_t a, std::uint64_t b) {
    return vreinterpretq_p64_p128(vmull_p64(static_cast<poly64_t>(a), static_cast<poly64_t>(b)));
}

// A lane moved forward by the distance that `k` was made for, XORed into `next`.
inline Lane FoldInto(Lane lane, Lane k, Lane next) {
    const Lane low = vreinterpretq_p64_p128(vmull_p64(vgetq_lane_p64(lane, 0), vgetq_lane_p64(k, 0)));
    const Lane high = vreinterpretq_p64_p128(vmull_high_p64(lane, k));
    return Xor(Xor(low, high), next);
}

// The register from zero over the 16 bytes of `lane`: its first half folded onto its second, the
// 96 bits left folded to 64, then Barrett reduction (see crc_fold.h).
inline std::uint16_t ReduceLane(Lane lane) noexcept {
    constexpr std::uint64_t kLow32 = 0xFFFFFFFFU;
    const Lane x96 =
        Xor(Multiply(LowHalf(lane), kBarrett.foldHalf), Combine(vgetq_lane_u64(vreinterpretq_u64_p64(lane), 1), 0));
    // Its low 32 bits multiplied forward onto the rest, shifted down by 32.
    const Lane above32 = vreinterpretq_p64_u8(vextq_u8(vreinterpretq_u8_p64(x96), vdupq_n_u8(0), 4));
    const std::uint64_t x = LowHalf(Xor(Multiply(LowHalf(x96) & kLow32, kBarrett.foldWord), above32));
    const std::uint64_t q = LowHalf(Multiply(x & kLow32, kBarrett.quotient));
    return static_cast<std::uint16_t>((x ^ LowHalf(Multiply(q & kLow32, kBarrett.poly))) >> 32);
}

}  // namespace

std::uint16_t CrcUpdatePmull(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    constexpr int kLanes = 4;
    constexpr std::size_t kBlock = kLanes * 16;
    constexpr FoldConstants kByBlock = FoldBy(128 * kLanes), kByLane = FoldBy(128);
    constexpr std::array<FoldConstants, kLanes - 1> kOntoLast = {FoldBy(128 * 3), FoldBy(128 * 2), FoldBy(128)};
    if (n < kPortableBelow) return CrcUpdatePortable(reg, p, n);
    // The register enters as an XOR into the first two message bytes.
    Lane last = Xor(Load128(p), Combine(reg, 0));

    if (n >= kBlock) {
        std::array<Lane, kLanes> x = {last, Load128(p + 16), Load128(p + 32), Load128(p + 48)};
        p += kBlock;
        n -= kBlock;
        const Lane byBlock = Multipliers(kByBlock);
        for (; n >= kBlock; p += kBlock, n -= kBlock)
            for (int i = 0; i < kLanes; ++i) x[i] = FoldInto(x[i], byBlock, Load128(p + 16 * i));
        // Every lane onto the last one.
        last = x[kLanes - 1];
        for (int i = 0; i < kLanes - 1; ++i) last = FoldInto(x[i], Multipliers(kOntoLast[i]), last);
    } else {
        p += 16;
        n -= 16;
    }

    // Then one lane at a time, and the tables for the bytes after the last whole lane.
    const Lane byLane = Multipliers(kByLane);
    for (; n >= 16; p += 16, n -= 16) last = FoldInto(last, byLane, Load128(p));
    const std::uint16_t folded = ReduceLane(last);
    return n == 0 ? folded : CrcUpdatePortable(folded, p, n);
}

}  // namespace checksum::detail
