// Polynomials over GF(2) modulo the generator P(x) = x^16 + x^12 + x^5 + 1, in the normal bit
// order: bit d holds the coefficient of x^d. The one place where powers of x modulo P are
// computed: for the folding constants (at compile time) and for joining registers (at run time).
#pragma once

#include <cstdint>

#include "checksum/crc.h"

namespace checksum::detail {

// The low `bits` bits of v in the opposite order: between the normal bit order and the reflected
// one in which the CRC holds its polynomials.
constexpr std::uint64_t ReflectBits(std::uint64_t v, int bits) {
    std::uint64_t r = 0;
    for (int bit = 0; bit < bits; ++bit)
        if (v & (std::uint64_t{1} << bit)) r |= std::uint64_t{1} << (bits - 1 - bit);
    return r;
}

// P with its x^16 term: 0x11021.
constexpr std::uint32_t NormalPolynomial() { return static_cast<std::uint32_t>(ReflectBits(CrcPoly, 16)) | 0x10000U; }
static_assert(NormalPolynomial() == 0x11021);

// a * b mod P, for a and b of degree below 16.
constexpr std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (int bit = 15; bit >= 0; --bit) {
        product <<= 1;
        if (product & 0x10000U) product ^= NormalPolynomial();
        if (a & (1U << bit)) product ^= b;
    }
    return product;
}

// x^n mod P, by squaring and multiplying: cheap for any n, 2^64 - 1 included.
constexpr std::uint32_t XPowModP(std::uint64_t n) {
    std::uint32_t result = 1;     // x^0
    std::uint32_t square = 2;     // x^1
    for (; n != 0; n >>= 1) {
        if (n & 1U) result = MultiplyModP(result, square);
        square = MultiplyModP(square, square);
    }
    return result;
}

// A polynomial of degree below 16 as a register holds it (bit 15 the coefficient of x^0), and
// back.
constexpr std::uint16_t Reflect16(std::uint32_t v) { return static_cast<std::uint16_t>(ReflectBits(v, 16)); }

}  // namespace checksum::detail
