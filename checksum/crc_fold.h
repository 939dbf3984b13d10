// Constants for CRC folding with carry-less multiplication, computed by the compiler from CrcPoly.
//
// The reflected CRC treats the first bit of the message (bit 0 of byte 0) as the highest power
// of x. Loaded little-endian into a 128-bit lane, bit k of the lane is the coefficient of
// x^(127-k), times x to the number of message bits that follow the lane. The lane's low 64
// bits hold its high-degree half H and its high 64 bits its low-degree half L: A = H*x^64 + L.
//
// Folding moves A forward by D bits onto a later lane: A*x^D = H*x^(D+64) + L*x^D, and modulo
// the generator P each factor x^E can be replaced by x^E mod P, a polynomial of degree < 16, so
// both products fit in 128 bits and the XOR of the two is congruent to A*x^D. XORed into the
// lane D bits later, it carries everything before that lane. At the end the last lane, which
// carries everything before it, is reduced to the register (below), and the bytes after it,
// fewer than 16, go through the table-driven loop from that register.
//
// Carry-less multiplication of two reflected 64-bit values gives the reflected product shifted
// one bit (bit k of the result is the coefficient of x^(126-k)), so the constants are taken one
// power lower: x^(E-1) mod P, written reflected in 64 bits.
#pragma once

#include <cstdint>

#include "checksum/crc.h"
#include "checksum/gf2.h"

namespace checksum::detail {

// The multiplier for a lane half that is to be moved forward by `bits`.
constexpr std::uint64_t FoldMultiplier(unsigned bits) { return ReflectBits(XPowModP(bits - 1), 64); }

// The two multipliers that fold a lane forward by `bits`: for its low 64 bits (H, which moves
// by bits + 64) and for its high 64 bits (L).
struct FoldConstants {
    std::uint64_t forLowHalf;
    std::uint64_t forHighHalf;
};

constexpr FoldConstants FoldBy(unsigned bits) { return {FoldMultiplier(bits + 64), FoldMultiplier(bits)}; }

// The last lane M becomes the register R = M * x^16 mod P (the register from zero over its 16
// bytes) the way a 32-bit CRC with the generator P32 = P * x^16 would reduce it, since
// M * x^32 mod P32 = x^16 * R: its first 64 bits are folded onto the other 64 with x^96 mod P32,
// leaving 96 bits; their first 32 are folded onto the other 64 with x^64 mod P32; and Barrett
// reduction of those 64 bits by P32, with the quotient floor(x^64 / P32), leaves the 32-bit
// remainder x^16 * R. Written reflected, as the lanes are, the remainder holds R in its low 16
// bits and zeros above; it is the second 32-bit word of the result. The two fold constants are
// x^E mod P32 reflected in 33 bits (in 32, shifted left once); the quotient and P32 are
// reflected in 33 bits as well.
constexpr std::uint64_t kP32 = std::uint64_t{NormalPolynomial()} << 16;

// x^n mod P32 = x^16 * (x^(n-16) mod P), for n of 16 and more.
constexpr std::uint64_t XPowModP32(unsigned n) { return std::uint64_t{XPowModP(n - 16)} << 16; }

// floor(x^64 / P32), a polynomial of degree 32, by long division: the dividend's bits enter a
// 33-bit window from the top, and P32 is subtracted wherever the window reaches degree 32.
constexpr std::uint64_t X64DivP32() {
    std::uint64_t window = 0, quotient = 0;
    for (int bit = 64; bit >= 0; --bit) {
        window = (window << 1) | (bit == 64 ? 1U : 0U);
        if (bit <= 32 && (window & (std::uint64_t{1} << 32))) {
            window ^= kP32;
            quotient |= std::uint64_t{1} << bit;
        }
    }
    return quotient;
}

struct BarrettConstants {
    std::uint64_t foldHalf;  // x^96 mod P32: the lane's first 64 bits onto the other 64
    std::uint64_t foldWord;  // x^64 mod P32: the first 32 of the 96 bits left onto the other 64
    std::uint64_t quotient;  // floor(x^64 / P32)
    std::uint64_t poly;      // P32
};

inline constexpr BarrettConstants kBarrett = {ReflectBits(XPowModP32(128 - 32), 32) << 1,
                                              ReflectBits(XPowModP32(64), 32) << 1,
                                              ReflectBits(X64DivP32(), 33), ReflectBits(kP32, 33)};

static_assert(kBarrett.poly == 0x10811 && kBarrett.quotient == 0x11C581911);

}  // namespace checksum::detail
