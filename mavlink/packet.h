// The UDP payload inside a captured packet, through the link layers that MAVLink captures come
// in: Ethernet (with VLAN tags), Linux cooked capture (v1 and v2), BSD loopback (host and
// network byte order) and raw IP; IPv4 and IPv6.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace mavlink {

// Where the UDP payload lies in the packet's bytes.
struct Datagram {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The libpcap link type (DLT_*) of a link type as a capture file holds it (LINKTYPE_*), as
// libpcap maps them: the same number but for raw IP, which files hold as 101.
int LinkTypeFromFile(std::uint16_t linkType) noexcept;

// Whether packets of this libpcap link type (DLT_*) can be looked into.
bool LinkTypeSupported(int linkType) noexcept;

// The UDP payload of the packet, if it holds one: nullopt for any other packet, and for IP
// fragments. A payload cut short by the capture's snapshot length is what was captured of it.
std::optional<Datagram> FindUdpPayload(int linkType, std::span<const std::uint8_t> packet) noexcept;

}  // namespace mavlink
