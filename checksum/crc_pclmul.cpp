// The PCLMULQDQ engine: four 128-bit lanes folded 64 bytes at a time (see crc_clmul.h). Compiled
// with -mpclmul; called only when the CPU has the instruction.
#include "checksum/crc_clmul.h"

namespace checksum::detail {
std::uint16_t CrcUpdatePclmul(std::uint16_t reg, const unsigned char* p, std::size_t n) noexcept {
    return CrcUpdate128(reg, p, n);
}

}  // namespace checksum::detail
