// The UDP or TCP payload inside a captured packet, through the link layers that MAVLink
// captures come in: Ethernet (with VLAN tags), Linux cooked capture (v1 and v2), BSD loopback
// (host and network byte order) and raw IP; IPv4 and IPv6. With it, the flow it belongs to
// (addresses and ports) and, for TCP, what the reassembly of its stream needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mavlink {

// Where the UDP payload lies in the packet's bytes.
struct Datagram {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The libpcap link type (DLT_*) of a link type as a capture file holds it (LINKTYPE_*), as
// libpcap maps them: the same number but for raw IP, which files hold as 101.
int LinkTypeFromFile(std::uint16_t linkType) noexcept;

enum class Transport : std::uint8_t { Udp, Tcp };

// One end of a flow: an IPv4 address (in the first 4 bytes) or an IPv6 address, and a port.
struct Endpoint {
    std::array<std::uint8_t, 16> address{};
    bool ipv6 = false;
    std::uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

// "192.0.2.1:14550", "[2001:db8::1]:5760".
std::string FormatEndpoint(const Endpoint& endpoint);

// TCP header flags.
inline constexpr std::uint8_t kTcpFin = 0x01, kTcpSyn = 0x02, kTcpRst = 0x04, kTcpAck = 0x10;

struct TransportPayload {
    Transport transport = Transport::Udp;
    Endpoint source, destination;
    std::size_t offset = 0;  // the payload, in the packet's bytes
    std::size_t length = 0;  // as captured
    std::size_t cut = 0;     // bytes that the headers declare beyond what was captured (a short snapshot length)
    std::uint32_t sequence = 0, acknowledgement = 0;  // TCP
    std::uint8_t flags = 0;                           // TCP
};

// Whether packets of this libpcap link type (DLT_*) can be looked into.
bool LinkTypeSupported(int linkType) noexcept;

// The UDP or TCP payload of the packet, if it holds one (a TCP segment without data too):
// nullopt for any other packet, and for IP fragments.
std::optional<TransportPayload> FindTransportPayload(int linkType, std::span<const std::uint8_t> packet) noexcept;

// The UDP payload of the packet, if it holds one: nullopt for any other packet, and for IP
// fragments. A payload cut short by the capture's snapshot length is what was captured of it.
std::optional<Datagram> FindUdpPayload(int linkType, std::span<const std::uint8_t> packet) noexcept;

}  // namespace mavlink
