#include <cstdio>

#include "checksum/checksum.h"
#include "checksum/crc_engines.h"

namespace checksum {

std::uint16_t CrcUpdate(std::uint16_t reg, const void* data, std::size_t size) noexcept {
    return detail::CrcUpdatePortable(reg, static_cast<const unsigned char*>(data), size);
}

namespace {

// Polynomials modulo P in the reflected representation: bit 15 holds x^0, bit 0 holds x^15.
// Returns a * b mod P.
std::uint16_t MultiplyModP(std::uint16_t a, std::uint16_t b) noexcept {
    std::uint16_t product = 0;
    for (std::uint16_t m = 0x8000; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1U) ? static_cast<std::uint16_t>((b >> 1) ^ CrcPoly) : static_cast<std::uint16_t>(b >> 1);
    }
    return product;
}

// x^(8n) mod P: the operator that advances a register over n zero bytes.
std::uint16_t XPowEightNModP(std::uint64_t n) noexcept {
    std::uint16_t result = 0x8000;  // x^0
    std::uint16_t square = 0x0080;  // x^8
    for (; n != 0; n >>= 1) {
        if (n & 1U) result = MultiplyModP(result, square);
        square = MultiplyModP(square, square);
    }
    return result;
}

}  // namespace

// Feeding B into a register r is affine: f(r, B) = advance(r, |B|) ^ f(0, B). With
// regB = f(CrcInit, B) this gives f(regA, B) = advance(regA ^ CrcInit, |B|) ^ regB.
std::uint16_t CrcCombine(std::uint16_t regA, std::uint16_t regB, std::uint64_t lengthB) noexcept {
    return static_cast<std::uint16_t>(MultiplyModP(XPowEightNModP(lengthB), regA ^ CrcInit) ^ regB);
}

std::string ToHex4(std::uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 12) & 0xF], kDigits[(value >> 8) & 0xF], kDigits[(value >> 4) & 0xF],
            kDigits[value & 0xF]};
}

std::string ToDecimal(std::uint16_t value) { return std::to_string(value); }

}  // namespace checksum
