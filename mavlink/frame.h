// MAVLink frames as they travel: the two header layouts, what a header declares, and the CRC
// that closes every frame.
//
//   v1: FE len seq sysid compid msgid                      payload[len] crc_lo crc_hi
//   v2: FD len incompat compat seq sysid compid id0 id1 id2 payload[len] crc_lo crc_hi [signature 13]
//
// The CRC is CRC-16/MCRF4XX over every byte after the start byte through the payload, followed
// by the message's CRC_EXTRA byte; never over the signature. A v2 frame whose incompat flags
// hold anything but "signed" (0x01) cannot be understood, and is not taken as a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "checksum/crc.h"

namespace mavlink {

inline constexpr std::uint8_t kStartV1 = 0xFE;
inline constexpr std::uint8_t kStartV2 = 0xFD;
inline constexpr std::size_t kHeaderSizeV1 = 6;
inline constexpr std::size_t kHeaderSizeV2 = 10;
inline constexpr std::size_t kCrcSize = 2;
inline constexpr std::size_t kSignatureSize = 13;
inline constexpr std::uint8_t kIncompatSigned = 0x01;
inline constexpr std::size_t kMaxPayload = 255;
// The longest frame: a signed v2 frame with a full payload.
inline constexpr std::size_t kMaxFrameSize = kHeaderSizeV2 + kMaxPayload + kCrcSize + kSignatureSize;
// The largest message id: v2 carries it in three bytes.
inline constexpr std::uint32_t kMaxMessageId = 0xFFFFFF;

inline constexpr bool IsStartByte(std::uint8_t b) noexcept { return b == kStartV1 || b == kStartV2; }

// What the header of a frame declares.
struct Header {
    std::uint8_t version = 0;  // 1 or 2
    std::uint8_t length = 0;   // of the payload
    std::uint8_t incompatFlags = 0;  // always 0 in v1
    std::uint8_t compatFlags = 0;    // always 0 in v1
    std::uint8_t sequence = 0;
    std::uint8_t system = 0;
    std::uint8_t component = 0;
    std::uint32_t messageId = 0;

    bool isSigned() const noexcept { return (incompatFlags & kIncompatSigned) != 0; }
    std::size_t headerSize() const noexcept { return version == 1 ? kHeaderSizeV1 : kHeaderSizeV2; }
    // The whole frame on the wire, signature included.
    std::size_t size() const noexcept { return headerSize() + length + kCrcSize + (isSigned() ? kSignatureSize : 0); }
};

// How the bytes at p, of which `available` are at hand, begin a frame.
struct FrameStart {
    enum class Kind {
        NotAFrame,   // no start byte, or v2 incompat flags that are not understood
        Incomplete,  // a start byte, but too few bytes to read the header
        Complete,    // the whole header is at hand
    };
    Kind kind = Kind::NotAFrame;
    Header header;          // when Complete
    std::size_t needs = 0;  // when Incomplete: the fewest bytes a frame starting here can have
};

// Reads the header at p. A start byte with fewer bytes than a header is Incomplete unless the
// bytes that are there already rule a frame out.
inline FrameStart ReadFrameStart(const std::uint8_t* p, std::size_t available) noexcept {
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

// A frame whose bytes are all at hand, read out with the two numbers that its CRC check needs.
struct Frame {
    Header header;
    std::uint16_t wireCrc = 0;     // as the frame carries it, low byte first
    std::uint16_t partialCrc = 0;  // the register over the bytes after the start byte through the
                                   // payload: the CRC before CRC_EXTRA is fed in
};

// The CRC that the frame at p, whose header is `header`, carries.
inline std::uint16_t WireCrc(const std::uint8_t* p, const Header& header) noexcept {
    const std::size_t crcAt = header.headerSize() + header.length;
    return static_cast<std::uint16_t>(p[crcAt] | (p[crcAt + 1] << 8));
}

// The register over the bytes of the frame at p that its CRC covers, before CRC_EXTRA.
inline std::uint16_t PartialCrc(const std::uint8_t* p, const Header& header) noexcept {
    return checksum::CrcUpdate(checksum::CrcInit, p + 1, header.headerSize() + header.length - 1);
}

// Reads the frame at p whose header is `header`; nullopt if it is not all within `available` bytes.
inline std::optional<Frame> ReadFrame(const std::uint8_t* p, std::size_t available, const Header& header) noexcept {
    if (available < header.size()) return std::nullopt;
    return Frame{header, WireCrc(p, header), PartialCrc(p, header)};
}

// The CRC register after feeding one more byte: the CRC_EXTRA that closes a frame's CRC.
inline std::uint16_t CrcWithExtra(std::uint16_t partialCrc, std::uint8_t crcExtra) noexcept {
    return static_cast<std::uint16_t>((partialCrc >> 8) ^ checksum::CrcTable[(partialCrc ^ crcExtra) & 0xFF]);
}

// The CRC_EXTRA with which a frame's CRC checks, if there is one: feeding one byte into a
// register reaches each value through at most one byte, so there is none or exactly one.
std::optional<std::uint8_t> MatchingCrcExtra(std::uint16_t partialCrc, std::uint16_t wireCrc) noexcept;

}  // namespace mavlink
