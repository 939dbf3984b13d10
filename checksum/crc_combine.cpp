// Joining the registers of pieces.
#include "checksum/crc.h"
#include "checksum/gf2.h"

namespace checksum {

// Feeding B into a register r is affine: f(r, B) = advance(r, |B|) ^ f(0, B), where advancing
// over n bytes multiplies the register's polynomial by x^(8n) mod P. With regB = f(CrcInit, B)
// this gives f(regA, B) = advance(regA ^ CrcInit, |B|) ^ regB.
std::uint16_t CrcCombine(std::uint16_t regA, std::uint16_t regB, std::uint64_t lengthB) noexcept {
    // x^(8n) = ((x^n)^2)^2)^2, for every n.
    std::uint32_t advance = detail::XPowModP(lengthB);
    for (int square = 0; square < 3; ++square) advance = detail::MultiplyModP(advance, advance);
    const std::uint32_t a = detail::Reflect16(static_cast<std::uint16_t>(regA ^ CrcInit));
    return static_cast<std::uint16_t>(detail::Reflect16(detail::MultiplyModP(advance, a)) ^ regB);
}

}  // namespace checksum
