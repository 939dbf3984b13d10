// One direction of a TCP connection put back together from the segments a capture holds:
// bytes handed on once each, in sequence order, whatever order the segments came in and however
// often they were sent. Bytes the capture lacks are a hole, handed on as its length, and the
// stream goes on after it. A hole is known once the receiver acknowledges what lies beyond it,
// once the connection ends (FIN, RST, the end of the capture), or once waiting for it would
// hold more than the memory allowed: segments that arrive ahead of a missing one are held, at
// most kMaxHeldPerStream bytes per stream and a budget shared by all streams; past either, the
// missing bytes are given up as a hole and what is held is handed on.
//
// A stream whose start (SYN) the capture does not hold starts at the first segment seen;
// earlier bytes that come later count as retransmitted. Sequence numbers wrap, as TCP's do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace mavlink {

// Where a byte lies in the capture: the packet (1 for the first) and its offset in the packet's
// bytes, and when that packet came.
struct Origin {
    std::uint64_t packet = 0;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> time;  // when the packet was received, microseconds since 1970

    bool operator==(const Origin&) const = default;
};

class StreamSink {
public:
    virtual ~StreamSink() = default;
    // The next bytes of the stream, in order; `origin` is where the first of them lies.
    virtual void OnStreamBytes(std::span<const std::uint8_t> bytes, Origin origin) = 0;
    // `length` bytes of the stream that the capture does not hold; the stream goes on after them.
    virtual void OnStreamHole(std::uint64_t length) = 0;
    // The stream has ended: its FIN or RST, a new connection between the same ends, or the end
    // of the capture.
    virtual void OnStreamEnd() = 0;
};

// The bytes held out of order by every stream together, and the most they may be.
struct HeldBudget {
    std::size_t limit = 0;
    std::size_t held = 0;
};

struct TcpSegment {
    std::uint32_t sequence = 0;
    std::uint8_t flags = 0;  // as in the TCP header: FIN 0x01, SYN 0x02, RST 0x04
    std::span<const std::uint8_t> payload;
    std::uint64_t cut = 0;  // bytes of the segment beyond its payload that the capture did not keep
    Origin origin;          // of payload[0]
};

struct TcpStreamStats {
    std::uint64_t bytes = 0;               // handed on, in order
    std::uint64_t retransmittedBytes = 0;  // seen again, handed on once
    std::uint64_t lostBytes = 0;           // in holes
    std::uint64_t holes = 0;
};

class TcpReassembler {
public:
    static constexpr std::size_t kMaxHeldPerStream = std::size_t{1} << 20;

    TcpReassembler(StreamSink& sink, HeldBudget& budget, std::size_t maxHeld = kMaxHeldPerStream);
    ~TcpReassembler();
    TcpReassembler(const TcpReassembler&) = delete;
    TcpReassembler& operator=(const TcpReassembler&) = delete;

    void Add(const TcpSegment& segment);
    // The other direction acknowledges every byte before `acknowledgement`: those the capture
    // lacks will not come.
    void Acknowledged(std::uint32_t acknowledgement);
    // The capture has ended: what is held is handed on after the holes before it, and the
    // stream ends (unless it has already).
    void Finish();

    const TcpStreamStats& stats() const noexcept { return stats_; }
    // The bytes held now, waiting for a missing segment.
    std::size_t held() const noexcept { return heldBytes_; }

private:
    struct Piece {
        std::vector<std::uint8_t> bytes;
        Origin origin;
    };

    // The stream offset of sequence number `sequence`: before next_ when negative.
    std::int64_t OffsetOf(std::uint32_t sequence) const noexcept;
    void Start(std::uint32_t sequence);
    void Data(std::int64_t begin, std::span<const std::uint8_t> bytes, Origin origin, std::uint64_t cut);
    void Deliver(std::span<const std::uint8_t> bytes, Origin origin);
    void Hole(std::uint64_t length);
    void Hold(std::uint64_t begin, std::span<const std::uint8_t> bytes, Origin origin);
    // Hands on the held pieces that now follow on, dropping what was already handed on.
    void Drain();
    // Gives up the bytes missing before the first held piece; false when nothing is held.
    bool SkipToHeld();
    void KeepWithinLimits();
    void EndAtFin();
    void End();

    StreamSink& sink_;
    HeldBudget& budget_;
    const std::size_t maxHeld_;
    TcpStreamStats stats_;

    bool started_ = false;  // a sequence number is known
    bool ended_ = false;
    std::uint32_t initial_ = 0;  // the SYN's sequence number, when seen
    bool synSeen_ = false;
    std::uint32_t nextSequence_ = 0;  // the sequence number of next_
    std::uint64_t next_ = 0;          // the stream offset of the next byte to hand on
    std::optional<std::uint64_t> fin_;  // the stream offset at which the FIN ends it
    std::map<std::uint64_t, Piece> held_;  // pieces after next_, by stream offset, not overlapping
    std::size_t heldBytes_ = 0;
};

}  // namespace mavlink
