// The transport inside a captured packet: UDP and TCP over IPv4 and IPv6, with the flow's
// addresses and ports and what TCP reassembly needs (sequence and acknowledgement numbers,
// flags), payloads cut by the snapshot length, and headers that cannot be read.
#include <gtest/gtest.h>
#include <pcap/dlt.h>

#include <string>

#include "mavlink/packet.h"
#include "mavlink_fixture.h"

using namespace mavlink_fixture;

namespace {

struct TransportCase {
    const char* name;
    std::uint32_t linkType;
    std::string packet;
    std::size_t cutTo;  // the packet as captured: its first bytes only; 0 for all of it
    bool found;
    mavlink::Transport transport;
    std::string source, destination;
    std::size_t offset, length, cut;
    std::uint32_t sequence, acknowledgement;
    std::uint8_t flags;
};

void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.name; }

class Transports : public ::testing::TestWithParam<TransportCase> {};

TEST_P(Transports, AreFoundWithTheirFlow) {
    const TransportCase& c = GetParam();
    const std::string packet = c.cutTo == 0 ? c.packet : c.packet.substr(0, c.cutTo);
    const auto found = mavlink::FindTransportPayload(
        static_cast<int>(c.linkType), {reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()});
    ASSERT_EQ(found.has_value(), c.found);
    if (!found) return;
    EXPECT_EQ(found->transport, c.transport);
    EXPECT_EQ(mavlink::FormatEndpoint(found->source), c.source);
    EXPECT_EQ(mavlink::FormatEndpoint(found->destination), c.destination);
    EXPECT_EQ(found->offset, c.offset);
    EXPECT_EQ(found->length, c.length);
    EXPECT_EQ(found->cut, c.cut);
    EXPECT_EQ(found->sequence, c.sequence);
    EXPECT_EQ(found->acknowledgement, c.acknowledgement);
    EXPECT_EQ(found->flags, c.flags);
}

constexpr std::uint32_t kHostA = 0xC0000201;  // 192.0.2.1
constexpr std::uint32_t kHostB = 0xC6336402;  // 198.51.100.2
// libpcap's own number for raw IP, which files say as 101.
constexpr std::uint32_t kRaw = DLT_RAW;
constexpr auto kUdp = mavlink::Transport::Udp;
constexpr auto kTcp = mavlink::Transport::Tcp;

INSTANTIATE_TEST_SUITE_P(
    Packets, Transports,
    ::testing::Values(
        TransportCase{"udp_ipv4", kLinkEthernet, Ethernet(IPv4(Udp("abcde", 14550), 17, false, kHostA, kHostB), 0x0800), 0,
                      true, kUdp, "192.0.2.1:14550", "198.51.100.2:14550", 42, 5, 0, 0, 0, 0},
        TransportCase{"tcp_ipv4", kLinkEthernet,
                      Ethernet(IPv4(Tcp("abcdef", 0xFFFFFFF0, 0x18, 5760, 41000, 77), 6, false, kHostA, kHostB), 0x0800), 0,
                      true, kTcp, "192.0.2.1:5760", "198.51.100.2:41000", 54, 6, 0, 0xFFFFFFF0, 77, 0x18},
        TransportCase{"tcp_with_options", kRaw, IPv4(Tcp("xyz", 1000, 0x10, 1, 2, 5, 12), 6), 0, true, kTcp,
                      "127.0.0.1:1", "127.0.0.1:2", 52, 3, 0, 1000, 5, 0x10},
        TransportCase{"tcp_ipv6", kRaw, IPv6(Tcp("hello", 7, 0x18, 5760, 40000, 9), false, 6), 0, true, kTcp,
                      "[2001:db8::1]:5760", "[::1]:40000", 60, 5, 0, 7, 9, 0x18},
        TransportCase{"tcp_ipv6_behind_options", kRaw, IPv6(Tcp("hi", 7), true, 6), 0, true, kTcp, "[2001:db8::1]:5760",
                      "[::1]:40000", 68, 2, 0, 7, 0, 0x18},
        TransportCase{"tcp_syn_without_data", kRaw, IPv4(Tcp("", 99, 0x02), 6), 0, true, kTcp, "127.0.0.1:5760",
                      "127.0.0.1:40000", 40, 0, 0, 99, 0, 0x02},
        // The snapshot length kept 3 of the 10 payload bytes: 7 are declared but missing.
        TransportCase{"tcp_cut_by_the_snapshot_length", kRaw, IPv4(Tcp("0123456789", 5), 6), 43, true, kTcp,
                      "127.0.0.1:5760", "127.0.0.1:40000", 40, 3, 7, 5, 0, 0x18},
        TransportCase{"udp_cut_by_the_snapshot_length", kRaw, IPv4(Udp("0123456789")), 30, true, kUdp,
                      "127.0.0.1:14550", "127.0.0.1:14550", 28, 2, 8, 0, 0, 0},
        // Ethernet frames padded to their minimum size: the IP length says where the data ends.
        TransportCase{"tcp_in_a_padded_frame", kLinkEthernet, Ethernet(IPv4(Tcp("ab", 5), 6), 0x0800) + std::string(4, '\0'),
                      0, true, kTcp, "127.0.0.1:5760", "127.0.0.1:40000", 54, 2, 0, 5, 0, 0x18},
        TransportCase{"tcp_header_too_short", kRaw, IPv4(std::string(20, '\x01'), 6), 0, false, kTcp, "", "", 0, 0, 0,
                      0, 0, 0},
        TransportCase{"tcp_header_cut", kRaw, IPv4(Tcp("abc", 5), 6), 35, false, kTcp, "", "", 0, 0, 0, 0, 0, 0},
        TransportCase{"tcp_fragment", kRaw, IPv4(Tcp("abc", 5), 6, true), 0, false, kTcp, "", "", 0, 0, 0, 0, 0, 0},
        TransportCase{"icmp", kRaw, IPv4(std::string(8, '\x01'), 1), 0, false, kTcp, "", "", 0, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The old question, UDP or not, is answered as before.
TEST(Transports, UdpPayloadAloneForUdp) {
    const std::string tcp = IPv4(Tcp("abc", 5), 6);
    const std::string udp = IPv4(Udp("abc"));
    EXPECT_FALSE(mavlink::FindUdpPayload(static_cast<int>(kRaw), {reinterpret_cast<const std::uint8_t*>(tcp.data()), tcp.size()}));
    const auto datagram =
        mavlink::FindUdpPayload(static_cast<int>(kRaw), {reinterpret_cast<const std::uint8_t*>(udp.data()), udp.size()});
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->offset, 28U);
    EXPECT_EQ(datagram->length, 3U);
}

}  // namespace
