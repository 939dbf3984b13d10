// The UDP payload found by walking the headers from the link layer down: VLAN tags, IPv4
// (unfragmented) and IPv6 (through its extension headers), each length checked against what
// was captured.
#include "mavlink/packet.h"

#include <arpa/inet.h>
#include <pcap/dlt.h>

#include <algorithm>

namespace mavlink {
namespace {

constexpr std::uint16_t kEtherIPv4 = 0x0800;
constexpr std::uint16_t kEtherIPv6 = 0x86DD;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::uint8_t kProtocolTcp = 6;
constexpr std::uint8_t kProtocolUdp = 17;
// The UDP header is always 8 bytes; 20 is the TCP header without options.
constexpr std::size_t kUdpHeader = 8;
constexpr std::size_t kTcpHeader = 20;

// Network fields are big-endian; Little32 serves only DLT_NULL headers written on little-endian
// machines.
std::uint16_t Big16(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Big32(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t Little32(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// Address family values of the BSD loopback header: AF_INET everywhere, AF_INET6 as Linux,
// NetBSD/OpenBSD, FreeBSD and Darwin number it.
std::optional<std::uint16_t> FamilyToEtherType(std::uint32_t family) noexcept {
    if (family == 2) return kEtherIPv4;
    if (family == 10 || family == 24 || family == 28 || family == 30) return kEtherIPv6;
    return std::nullopt;
}

// What an IP header says of the transport header after it.
struct IpPayload {
    std::uint8_t protocol = 0;
    std::size_t at = 0;        // the transport header
    std::size_t end = 0;       // of what was captured of the IP packet
    std::size_t declared = 0;  // where the IP packet ends by its header
    Endpoint source, destination;
};

void Address(Endpoint& endpoint, const std::uint8_t* p, bool ipv6) noexcept {
    endpoint.ipv6 = ipv6;
    std::copy(p, p + (ipv6 ? 16 : 4), endpoint.address.begin());
}

std::optional<IpPayload> IPv4(std::span<const std::uint8_t> packet, std::size_t at) noexcept {
    if (packet.size() < at + 20) return std::nullopt;
    const std::uint8_t* ip = packet.data() + at;
    // The low nibble counts 32-bit words, so the usual 0x45 gives a 20-byte header.
    const std::size_t headerLength = std::size_t{ip[0] & 0x0Fu} * 4;
    if (ip[0] >> 4 != 4 || headerLength < 20) return std::nullopt;
    // More fragments, or a fragment offset: part of a datagram only.
    if ((Big16(ip + 6) & 0x3FFF) != 0) return std::nullopt;
    const std::size_t totalLength = Big16(ip + 2);
    if (totalLength < headerLength) return std::nullopt;
    IpPayload payload;
    payload.protocol = ip[9];
    payload.at = at + headerLength;
    payload.declared = at + totalLength;
    // The minimum also drops link-layer padding captured after the declared end of the packet.
    payload.end = std::min(packet.size(), payload.declared);
    Address(payload.source, ip + 12, false);
    Address(payload.destination, ip + 16, false);
    return payload;
}

std::optional<IpPayload> IPv6(std::span<const std::uint8_t> packet, std::size_t at) noexcept {
    if (packet.size() < at + 40) return std::nullopt;
    const std::uint8_t* ip = packet.data() + at;
    if (ip[0] >> 4 != 6) return std::nullopt;
    IpPayload payload;
    // The payload-length field excludes the fixed 40-byte header.
    payload.declared = at + 40 + Big16(ip + 4);
    payload.end = std::min(packet.size(), payload.declared);
    std::uint8_t next = ip[6];
    std::size_t header = at + 40;
    // Hop-by-hop, routing and destination options may come first; a fragment header means part
    // of a datagram only.
    while (next == 0 || next == 43 || next == 60) {
        // The 8 bytes read below must lie inside what was captured.
        if (payload.end < header + 8) return std::nullopt;
        next = packet[header];
        // The length byte counts 8-byte units beyond the first, so a value of 0 means an 8-byte
        // header.
        header += (std::size_t{packet[header + 1]} + 1) * 8;
    }
    payload.protocol = next;
    payload.at = header;
    Address(payload.source, ip + 8, true);
    Address(payload.destination, ip + 24, true);
    return payload;
}

// `length` is how much payload was captured, and `cut` how much the headers declare beyond that.
// Example for UDP: a UDP length of 108 ends the payload at at+108 and starts it at at+8; if the
// capture stops at at+68, then length is 60 and cut is 40.
std::optional<TransportPayload> Transported(std::span<const std::uint8_t> packet, const IpPayload& ip) noexcept {
    const std::uint8_t* p = packet.data() + ip.at;
    TransportPayload t;
    t.source = ip.source;
    t.destination = ip.destination;
    std::size_t declaredEnd = ip.declared;
    if (ip.protocol == kProtocolUdp) {
        if (ip.end < ip.at + kUdpHeader) return std::nullopt;
        const std::size_t udpLength = Big16(p + 4);
        if (udpLength < kUdpHeader) return std::nullopt;
        t.transport = Transport::Udp;
        t.offset = ip.at + kUdpHeader;
        declaredEnd = std::min(ip.declared, ip.at + udpLength);
    } else if (ip.protocol == kProtocolTcp) {
        if (ip.end < ip.at + kTcpHeader) return std::nullopt;
        // The data offset is the top nibble, in 32-bit words: 0x50 gives 20 bytes.
        const std::size_t headerLength = (std::size_t{p[12]} >> 4) * 4;
        // The header is checked against the declared end, not the captured one; a header cut short
        // by the capture passes, and `offset` is clamped below.
        if (headerLength < kTcpHeader || ip.declared < ip.at + headerLength) return std::nullopt;
        t.transport = Transport::Tcp;
        t.offset = std::min(ip.end, ip.at + headerLength);
        t.sequence = Big32(p + 4);
        t.acknowledgement = Big32(p + 8);
        t.flags = p[13];
    } else {
        return std::nullopt;
    }
    // Both branches above ensured at least 8 captured bytes, so both ports are present.
    t.source.port = Big16(p);
    t.destination.port = Big16(p + 2);
    const std::size_t end = std::min(ip.end, declaredEnd);
    t.length = end > t.offset ? end - t.offset : 0;
    t.cut = declaredEnd > t.offset + t.length ? declaredEnd - t.offset - t.length : 0;
    return t;
}

std::optional<TransportPayload> Network(std::uint16_t etherType, std::span<const std::uint8_t> packet,
                                        std::size_t at) noexcept {
    std::optional<IpPayload> ip;
    if (etherType == kEtherIPv4) ip = IPv4(packet, at);
    else if (etherType == kEtherIPv6) ip = IPv6(packet, at);
    if (!ip) return std::nullopt;
    return Transported(packet, *ip);
}

constexpr std::uint16_t kFileLinkTypeRaw = 101;

}  // namespace

// A capture file writes raw IP as link type 101, which becomes this platform's DLT_RAW; every
// other value passes through unchanged.
int LinkTypeFromFile(std::uint16_t linkType) noexcept { return linkType == kFileLinkTypeRaw ? DLT_RAW : linkType; }

std::string FormatEndpoint(const Endpoint& endpoint) {
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(endpoint.ipv6 ? AF_INET6 : AF_INET, endpoint.address.data(), text, sizeof text);
    std::string out;
    if (endpoint.ipv6) out += '[';
    out += text;
    if (endpoint.ipv6) out += ']';
    out += ':';
    out += std::to_string(endpoint.port);
    return out;
}

bool LinkTypeSupported(int linkType) noexcept {
    switch (linkType) {
        case DLT_EN10MB:
        case DLT_LINUX_SLL:
        case DLT_LINUX_SLL2:
        case DLT_NULL:
        case DLT_LOOP:
        case DLT_RAW:
        case DLT_IPV4:
        case DLT_IPV6:
            return true;
        default:
            return false;
    }
}

std::optional<TransportPayload> FindTransportPayload(int linkType, std::span<const std::uint8_t> packet) noexcept {
    const std::uint8_t* p = packet.data();
    switch (linkType) {
        case DLT_EN10MB: {
            std::size_t at = 12;
            if (packet.size() < at + 2) return std::nullopt;
            std::uint16_t type = Big16(p + at);
            // Each VLAN or QinQ tag adds 4 bytes and the walk repeats for stacked tags; with one
            // 802.1Q tag the type is read at 16 and the IP header starts at 18.
            while ((type == kEtherVlan || type == kEtherQinQ) && packet.size() >= at + 6) {
                at += 4;
                type = Big16(p + at);
            }
            return Network(type, packet, at + 2);
        }
        case DLT_LINUX_SLL:
            if (packet.size() < 16) return std::nullopt;
            return Network(Big16(p + 14), packet, 16);
        case DLT_LINUX_SLL2:
            if (packet.size() < 20) return std::nullopt;
            return Network(Big16(p), packet, 20);
        case DLT_NULL:
        case DLT_LOOP: {
            if (packet.size() < 4) return std::nullopt;
            // DLT_NULL is in the byte order of the machine that captured it, which is not said.
            auto type = FamilyToEtherType(Big32(p));
            // DLT_LOOP is always big-endian, so only DLT_NULL also tries the other byte order.
            if (!type && linkType == DLT_NULL) type = FamilyToEtherType(Little32(p));
            if (!type) return std::nullopt;
            return Network(*type, packet, 4);
        }
        case DLT_RAW:
        case DLT_IPV4:
        case DLT_IPV6:
            if (packet.empty()) return std::nullopt;
            // Any version nibble other than 4 is sent to IPv6, which refuses it unless it is 6.
            return Network(p[0] >> 4 == 4 ? kEtherIPv4 : kEtherIPv6, packet, 0);
        default:
            return std::nullopt;
    }
}

// Returns the UDP payload's offset within `packet` and its captured length.
std::optional<Datagram> FindUdpPayload(int linkType, std::span<const std::uint8_t> packet) noexcept {
    const auto payload = FindTransportPayload(linkType, packet);
    if (!payload || payload->transport != Transport::Udp) return std::nullopt;
    return Datagram{payload->offset, payload->length};
}

}  // namespace mavlink
