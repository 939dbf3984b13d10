/*
 * Routes each captured packet to a scanner by its transport. Packet() finds the UDP or TCP payload
 * and counts it. A UDP datagram is scanned alone, or as its flow's stream with udpStream. A TCP
 * segment goes to its flow's reassembler, which calls the Flow back as a StreamSink with ordered
 * bytes, holes and ends. Flows live in a bounded FlowTable, and a flow retired to make room, or
 * any left at Finish(), is finished. Retransmitted bytes are counted as the difference in the
 * reassembler's stats around each call.
 */
#include "mavlink/packet_flows.h"

#include "mavlink/packet.h"
#include "mavlink/stream_places.h"

namespace mavlink {

// One flow read as a stream: its scanner, where its bytes came from, and for TCP the segments
// put back in order.
class PacketFlows::Flow final : public StreamSink {
public:
    // Each flow has its own scanner with the shared key. Only a TCP flow gets a reassembler, so
    // tcp() is null for a UDP flow read as a stream.
    Flow(const FlowKey& key, const MessageTable& table, const CheckOptions& options, Checker& checker,
         Summary& summary, HeldBudget& budget, std::uint32_t statsIndex)
        : key_(key),
          scanner_(table, 0, checker),
          checker_(checker),
          summary_(summary),
          statsIndex_(statsIndex) {
        scanner_.SetKey(options.key);
        scanner_.Begin();
        if (key.transport == Transport::Tcp) tcp_ = std::make_unique<TcpReassembler>(*this, budget);
    }

    TcpReassembler* tcp() noexcept { return tcp_.get(); }
    void Packet(std::uint64_t packet) noexcept { packet_ = packet; }

    void OnStreamBytes(std::span<const std::uint8_t> bytes, Origin origin) override {
        // The origin is recorded at the stream offset where these bytes begin, before the offset
        // moves on, so a frame starting here is placed in this packet.
        places_.Add(offset_, origin);
        offset_ += bytes.size();
        checker_.PlaceStream(places_, statsIndex_);
        scanner_.Feed(bytes);
    }
    void OnStreamHole(std::uint64_t length) override {
        // A hole ends the stream so far before it is reported. packet_ is the packet being handled
        // when the reassembler found the hole.
        Restart();
        checker_.OnHole(packet_, length, key_);
    }
    void OnStreamEnd() override { Restart(); }

    // The capture ends, or the flow is retired: what it holds is handed on, and it ends.
    void Finish() {
        if (tcp_) {
            // Finish() can count further retransmitted bytes, so only the difference it makes is
            // added to the summary.
            const TcpStreamStats before = tcp_->stats();
            tcp_->Finish();
            summary_.retransmittedBytes += tcp_->stats().retransmittedBytes - before.retransmittedBytes;
        }
        Restart();
    }
    // The TCP bytes sent again, counted as they are found.
    void CountRetransmitted(std::uint64_t before) {
        if (tcp_) summary_.retransmittedBytes += tcp_->stats().retransmittedBytes - before;
    }

private:
    // The stream so far ends; a new one starts from offset 0.
    void Restart() {
        // The places are handed over before End(), so whatever End() reports is placed with this
        // stream's places.
        checker_.PlaceStream(places_, statsIndex_);
        scanner_.End();
        scanner_.Begin();
        places_.Clear();
        offset_ = 0;
    }

    FlowKey key_;
    Scanner scanner_;
    Checker& checker_;
    Summary& summary_;
    std::uint32_t statsIndex_;
    StreamPlaces places_;
    std::unique_ptr<TcpReassembler> tcp_;
    std::uint64_t offset_ = 0;
    std::uint64_t packet_ = 0;
};

PacketFlows::PacketFlows(const MessageTable& table, const CheckOptions& options, Checker& checker, Summary& summary)
    : table_(table),
      options_(options),
      checker_(checker),
      summary_(summary),
      datagrams_(table, 0, checker),
      flows_(std::make_unique<FlowTable<Flow>>(kMaxFlows)) {
    datagrams_.SetKey(options.key);
}

PacketFlows::~PacketFlows() = default;

PacketFlows::Flow& PacketFlows::Find(const FlowKey& key) {
    // A new key creates a flow, and the last lambda finishes one retired to make room.
    return flows_->Get(
        key,
        [&] {
            return std::make_unique<Flow>(key, table_, options_, checker_, summary_, budget_,
                                          summary_.link->FlowIndex(key));
        },
        [](const FlowKey&, Flow& retired) { retired.Finish(); });
}

void PacketFlows::Packet(int linkType, std::span<const std::uint8_t> packet, std::optional<std::uint64_t> time) {
    // Every packet is numbered from 1, skipped ones too.
    const std::uint64_t number = ++summary_.packets;
    if (time) summary_.link->Time(*time);
    const auto payload = FindTransportPayload(linkType, packet);
    if (!payload) {
        ++summary_.skippedPackets;
        return;
    }
    const FlowKey key{payload->transport, payload->source, payload->destination};
    const std::span<const std::uint8_t> bytes = packet.subspan(payload->offset, payload->length);
    if (payload->transport == Transport::Udp) {
        ++summary_.datagrams;
        Datagram(key, bytes, number, payload->offset, time);
        return;
    }
    ++summary_.tcpSegments;
    // What this segment acknowledges of the other direction's stream will not come again.
    if ((payload->flags & kTcpAck) != 0) {
        // The acknowledgement concerns the reverse flow. Its packet number is set first, so a hole
        // found there is reported in this packet.
        if (Flow* other = flows_->Find(key.Reversed()); other && other->tcp()) {
            other->Packet(number);
            const std::uint64_t before = other->tcp()->stats().retransmittedBytes;
            other->tcp()->Acknowledged(payload->acknowledgement);
            other->CountRetransmitted(before);
        }
    }
    // A flow is opened by a segment that carries something or opens or ends the stream, not by
    // a bare acknowledgement.
    if (payload->length == 0 && payload->cut == 0 && (payload->flags & (kTcpSyn | kTcpFin | kTcpRst)) == 0 &&
        !flows_->Find(key))
        return;
    // The key's transport is TCP here, so this flow always has a reassembler.
    Flow& flow = Find(key);
    flow.Packet(number);
    const std::uint64_t before = flow.tcp()->stats().retransmittedBytes;
    flow.tcp()->Add({payload->sequence, payload->flags, bytes, payload->cut, {number, payload->offset, time}});
    flow.CountRetransmitted(before);
}

void PacketFlows::Datagram(const FlowKey& key, std::span<const std::uint8_t> payload, std::uint64_t packet,
                           std::uint64_t offset, std::optional<std::uint64_t> time) {
    // Each datagram is a stream of its own: placed, then scanned between Begin() and End() on the
    // shared scanner, with no Flow.
    if (!options_.udpStream) {
        checker_.Place(packet, offset, time, summary_.link->FlowIndex(key));
        datagrams_.Begin();
        datagrams_.Feed(payload);
        datagrams_.End();
        return;
    }
    Flow& flow = Find(key);
    flow.Packet(packet);
    // An empty datagram still finds or opens its flow but adds no place.
    if (!payload.empty()) flow.OnStreamBytes(payload, {packet, offset, time});
}

void PacketFlows::Finish() {
    // Every flow still held is finished, its last frame reported.
    flows_->Drain([](const FlowKey&, Flow& flow) { flow.Finish(); });
}

}  // namespace mavlink
