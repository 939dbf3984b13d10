// The PCLMULQDQ engine: four 128-bit lanes folded 64 bytes at a time (see crc_fold.h for why
// folding is correct). Compiled with -mpclmul; called only when the CPU has the instruction.
#include "checksum/crc_clmul.h"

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

}  // namespace

std::uint16_t CrcUpdatePclmul(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    constexpr std::size_t kBlock = kLanes * 16;
    if (n < kBlock) return CrcUpdatePortable(reg, p, n);

    __m128i x[kLanes];
    for (int i = 0; i < kLanes; ++i) x[i] = Load128(p + 16 * i);
    // The register enters as an XOR into the first two message bytes.
    x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(reg));
    p += kBlock;
    n -= kBlock;

    const __m128i blockFold = Multipliers(kFoldByLanes[kLanes]);
    for (; n >= kBlock; p += kBlock, n -= kBlock)
        for (int i = 0; i < kLanes; ++i) x[i] = _mm_xor_si128(Fold128(x[i], blockFold), Load128(p + 16 * i));

    // Every lane onto the last one.
    __m128i last = x[kLanes - 1];
    for (int i = 0; i < kLanes - 1; ++i)
        last = _mm_xor_si128(last, Fold128(x[i], Multipliers(kFoldByLanes[kLanes - 1 - i])));
    return FinishLane(last, p, n);
}

}  // namespace checksum::detail
