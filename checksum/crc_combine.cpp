// Joining the registers of pieces, and computing a long buffer in pieces on several threads.
#include <algorithm>
#include <vector>

#include "checksum/checksum.h"
#include "checksum/gf2.h"
#include "checksum/parallel.h"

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

std::uint16_t CrcUpdateParallel(std::uint16_t reg, const void* data, std::size_t size, unsigned threads) {
    // Below this a thread costs more than it saves.
    constexpr std::size_t kMinimumPiece = std::size_t{1} << 20;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t count = std::clamp<std::size_t>(size / kMinimumPiece, 1, std::max(threads, 1U));
    if (count == 1) return CrcUpdate(reg, bytes, size);

    const std::vector<Piece> pieces = SplitEvenly(size, count);
    std::vector<std::uint16_t> registers(count);
    RunPieces(count, [&](std::size_t i) {
        registers[i] = CrcUpdate(i == 0 ? reg : CrcInit, bytes + pieces[i].begin, pieces[i].length);
    });
    std::uint16_t joined = registers[0];
    for (std::size_t i = 1; i < count; ++i) joined = CrcCombine(joined, registers[i], pieces[i].length);
    return joined;
}

}  // namespace checksum
