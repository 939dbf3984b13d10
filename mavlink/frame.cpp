// The CRC_EXTRA with which a frame's CRC would check, found by stepping the register back.
#include "mavlink/frame.h"

#include "checksum/crc.h"
#include "mavlink/register_steps.h"

namespace mavlink {

std::optional<std::uint8_t> MatchingCrcExtra(std::uint16_t partialCrc, std::uint16_t wireCrc) noexcept {
    // Feeding x into r gives Advance(r) ^ T[x]: T[x] must be wire ^ Advance(r).
    std::uint8_t extra = 0;
    if (!detail::FindEntry(static_cast<std::uint16_t>(wireCrc ^ detail::Advance(partialCrc)), extra)) return std::nullopt;
    return extra;
}

}  // namespace mavlink
