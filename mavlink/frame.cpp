#include "mavlink/frame.h"

#include "checksum/checksum.h"
#include "mavlink/register_steps.h"

namespace mavlink {

FrameStart ReadFrameStart(const std::uint8_t* p, std::size_t available) noexcept {
    FrameStart start;
    if (available == 0 || !IsStartByte(p[0])) return start;
    Header& h = start.header;
    h.version = p[0] == kStartV1 ? 1 : 2;
    if (h.version == 2 && available > 2) {
        h.incompatFlags = p[2];
        if ((h.incompatFlags & ~kIncompatSigned) != 0) return start;
    }
    if (available > 1) h.length = p[1];
    if (available < h.headerSize()) {
        start.kind = FrameStart::Kind::Incomplete;
        start.needs = h.size();
        return start;
    }
    start.kind = FrameStart::Kind::Complete;
    if (h.version == 1) {
        h.sequence = p[2];
        h.system = p[3];
        h.component = p[4];
        h.messageId = p[5];
    } else {
        h.compatFlags = p[3];
        h.sequence = p[4];
        h.system = p[5];
        h.component = p[6];
        h.messageId = p[7] | (std::uint32_t{p[8]} << 8) | (std::uint32_t{p[9]} << 16);
    }
    return start;
}

std::optional<Frame> ReadFrame(const std::uint8_t* p, std::size_t available, const Header& header) noexcept {
    if (available < header.size()) return std::nullopt;
    Frame frame;
    frame.header = header;
    const std::size_t crcAt = header.headerSize() + header.length;
    frame.partialCrc = checksum::CrcUpdate(checksum::CrcInit, p + 1, crcAt - 1);
    frame.wireCrc = static_cast<std::uint16_t>(p[crcAt] | (p[crcAt + 1] << 8));
    return frame;
}

std::uint16_t CrcWithExtra(std::uint16_t partialCrc, std::uint8_t crcExtra) noexcept {
    return static_cast<std::uint16_t>(detail::Advance(partialCrc) ^ checksum::CrcTable[crcExtra]);
}

std::optional<std::uint8_t> MatchingCrcExtra(std::uint16_t partialCrc, std::uint16_t wireCrc) noexcept {
    // CrcWithExtra(r, x) = Advance(r) ^ T[x]: T[x] must be wire ^ Advance(r).
    std::uint8_t extra = 0;
    if (!detail::FindEntry(static_cast<std::uint16_t>(wireCrc ^ detail::Advance(partialCrc)), extra)) return std::nullopt;
    return extra;
}

}  // namespace mavlink
