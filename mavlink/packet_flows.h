// The packets of a pcap or pcapng capture, and the datagrams of a live UDP port, handed to the
// scanner as their transport says. A UDP datagram is scanned on its own; with udpStream, the
// datagrams of each flow are one stream, for the bridges that send a serial link over UDP and
// cut frames across datagrams. The segments of each TCP flow are put back in order
// (tcp_reassembly.h) and scanned as a stream, each frame placed in the packet where it starts;
// where the capture lacks bytes of a stream, the frame they cut is reported truncated, the hole
// is said, and the stream goes on after it. Any other packet is skipped and counted.
//
// Memory stays bounded: at most kMaxFlows streams are followed at once (a new one past that
// ends the one least recently seen, which starts again as a new flow if it comes back), and
// the segments held out of order are within kHeldInAll bytes together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "mavlink/capture.h"
#include "mavlink/checker.h"
#include "mavlink/flows.h"
#include "mavlink/scanner.h"
#include "mavlink/tcp_reassembly.h"

namespace mavlink {

class PacketFlows {
public:
    static constexpr std::size_t kMaxFlows = 1024;
    static constexpr std::size_t kHeldInAll = std::size_t{64} << 20;

    PacketFlows(const MessageTable& table, const CheckOptions& options, Checker& checker, Summary& summary);
    ~PacketFlows();
    PacketFlows(const PacketFlows&) = delete;
    PacketFlows& operator=(const PacketFlows&) = delete;

    // One captured packet of the libpcap link type (DLT_*) `linkType`, received at `time`
    // (microseconds since 1970) when known; counted, the next packet of the capture.
    void Packet(int linkType, std::span<const std::uint8_t> packet, std::optional<std::uint64_t> time);
    // A UDP payload of flow `key`: `payload` lies at `offset` in packet number `packet`.
    void Datagram(const FlowKey& key, std::span<const std::uint8_t> payload, std::uint64_t packet, std::uint64_t offset,
                  std::optional<std::uint64_t> time);
    // The end of the capture: every stream ends, its last frame reported.
    void Finish();

private:
    class Flow;

    Flow& Find(const FlowKey& key);

    const MessageTable& table_;
    const CheckOptions& options_;
    Checker& checker_;
    Summary& summary_;
    Scanner datagrams_;  // for datagrams scanned on their own
    HeldBudget budget_{kHeldInAll};
    std::unique_ptr<FlowTable<Flow>> flows_;
};

}  // namespace mavlink
