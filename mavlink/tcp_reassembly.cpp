/*
 * Rebuilds one direction of a TCP flow as a byte stream. Add turns each segment's 32-bit sequence
 * number into a 64-bit stream offset relative to next_, trims bytes already handed on, hands on
 * bytes that start at next_ and holds later ones in held_ by offset. Drain hands on held pieces as
 * next_ reaches them, while SkipToHeld, Acknowledged, Finish and KeepWithinLimits give up missing
 * bytes as holes so the stream can move on. heldBytes_ and the shared budget_.held rise and fall
 * together at every insert, drain and End.
 */
#include "mavlink/tcp_reassembly.h"

#include <algorithm>
#include <iterator>

#include "mavlink/packet.h"

namespace mavlink {

TcpReassembler::TcpReassembler(StreamSink& sink, HeldBudget& budget, std::size_t maxHeld)
    : sink_(sink), budget_(budget), maxHeld_(maxHeld) {}

// Gives back to the shared budget whatever this stream still holds, so other streams are not
// limited by bytes that no longer exist.
TcpReassembler::~TcpReassembler() { budget_.held -= heldBytes_; }

std::int64_t TcpReassembler::OffsetOf(std::uint32_t sequence) const noexcept {
    // The sequence difference is read as signed 32-bit so wrapping works: with nextSequence_
    // 0xFFFFFFF0 and next_ 1000, sequence 0x10 gives 1032 and sequence 0xFFFFFFE0 gives 984.
    return static_cast<std::int64_t>(next_) + static_cast<std::int32_t>(sequence - nextSequence_);
}

// Makes `sequence` stream offset 0, and resets fin_ so that an earlier connection's FIN cannot end
// this one; held_ is left alone because every caller arrives with nothing held.
void TcpReassembler::Start(std::uint32_t sequence) {
    started_ = true;
    ended_ = false;
    nextSequence_ = sequence;
    next_ = 0;
    fin_.reset();
}

void TcpReassembler::Add(const TcpSegment& segment) {
    std::uint32_t dataSequence = segment.sequence;
    if ((segment.flags & kTcpSyn) != 0) {
        // The SYN takes one sequence number; the data, if any, follows it.
        dataSequence = segment.sequence + 1;
        // Only a SYN with the recorded initial sequence number, on a stream still open, is taken
        // as the current connection again; any other SYN, including one after the stream ended,
        // restarts the stream at its data.
        const bool sameConnection = started_ && !ended_ && synSeen_ && segment.sequence == initial_;
        if (!sameConnection) {
            // A new connection between the same ends: the last one is over.
            if (started_ && !ended_) Finish();
            synSeen_ = true;
            initial_ = segment.sequence;
            Start(dataSequence);
        }
    } else if (!started_) {
        // Without a SYN, the first segment seen is offset 0, and bytes sent before it get negative
        // offsets that Data counts as retransmitted.
        Start(segment.sequence);
    }
    const std::int64_t begin = OffsetOf(dataSequence);
    if (ended_) {
        // After the stream's end nothing new can come: only what was sent before.
        stats_.retransmittedBytes += segment.payload.size();
        return;
    }
    if ((segment.flags & kTcpFin) != 0) {
        // The FIN sits after the payload and the cut bytes: begin 100 with 20 payload bytes and 5
        // cut gives fin_ 125. A FIN before next_ is ignored, and each accepted one overwrites
        // fin_.
        const std::int64_t fin = begin + static_cast<std::int64_t>(segment.payload.size() + segment.cut);
        if (fin >= static_cast<std::int64_t>(next_)) fin_ = static_cast<std::uint64_t>(fin);
    }
    Data(begin, segment.payload, segment.origin, segment.cut);
    // Each SkipToHeld turns the gap before the first held piece into a hole and drains; the loop
    // stops when nothing is held or the FIN was reached.
    if ((segment.flags & kTcpRst) != 0) {
        // Aborted: what is held is handed on after its holes, and nothing more will come.
        while (SkipToHeld()) {
        }
        if (!ended_) End();
        return;
    }
    EndAtFin();
}

void TcpReassembler::Data(std::int64_t begin, std::span<const std::uint8_t> bytes, Origin origin, std::uint64_t cut) {
    const auto next = static_cast<std::int64_t>(next_);
    if (begin < next) {
        // What was handed on already is sent again.
        const auto before = static_cast<std::uint64_t>(next - begin);
        // Drops the prefix up to next_: with next_ 100, begin 90 and 30 bytes, 10 count as
        // retransmitted and the other 20 start at 100, their origin moved on by 10.
        const std::size_t again = static_cast<std::size_t>(std::min<std::uint64_t>(before, bytes.size()));
        stats_.retransmittedBytes += again;
        bytes = bytes.subspan(again);
        origin.offset += again;
        begin += static_cast<std::int64_t>(again);
        if (begin < next) {
            // The part the capture did not keep lies before next_ too, wholly or in part.
            const auto stillBefore = static_cast<std::uint64_t>(next - begin);
            // Reached only when the whole payload lay before next_. With next_ 100, begin 90, 4
            // bytes and cut 10, begin is now 94, so the cut becomes 4 bytes covering 100 to 104.
            cut -= std::min(cut, stillBefore);
            begin = next;
        }
    }
    if (!bytes.empty()) {
        // The cut length of a held segment is not recorded; those bytes stay missing until other
        // bytes cover them or a hole gives them up.
        if (static_cast<std::uint64_t>(begin) > next_) {
            Hold(static_cast<std::uint64_t>(begin), bytes, origin);
            return;
        }
        Deliver(bytes, origin);
    }
    // The cut becomes a hole only when this segment's data ended exactly at next_. Drain then
    // hands on any held pieces that the hole reached.
    if (cut != 0 && static_cast<std::uint64_t>(begin) + bytes.size() == next_) Hole(cut);
    Drain();
}

void TcpReassembler::Deliver(std::span<const std::uint8_t> bytes, Origin origin) {
    sink_.OnStreamBytes(bytes, origin);
    stats_.bytes += bytes.size();
    // next_ and nextSequence_ always advance together, so nextSequence_ stays the sequence number
    // of next_ modulo 2^32.
    next_ += bytes.size();
    nextSequence_ += static_cast<std::uint32_t>(bytes.size());
}

void TcpReassembler::Hole(std::uint64_t length) {
    // A zero length tells the sink nothing and is not counted as a hole.
    if (length == 0) return;
    sink_.OnStreamHole(length);
    stats_.lostBytes += length;
    ++stats_.holes;
    next_ += length;
    nextSequence_ += static_cast<std::uint32_t>(length);
}

void TcpReassembler::Hold(std::uint64_t begin, std::span<const std::uint8_t> bytes, Origin origin) {
    const std::uint64_t end = begin + bytes.size();
    // Copies bytes [from, to) of the new segment into a piece whose origin is moved on by the
    // bytes skipped, charging both this stream's count and the shared one.
    const auto insert = [&](std::uint64_t from, std::uint64_t to) {
        const std::size_t skip = static_cast<std::size_t>(from - begin);
        Piece piece;
        piece.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(skip),
                           bytes.begin() + static_cast<std::ptrdiff_t>(skip + (to - from)));
        piece.origin = {origin.packet, origin.offset + skip, origin.time};
        heldBytes_ += piece.bytes.size();
        budget_.held += piece.bytes.size();
        held_.emplace(from, std::move(piece));
    };
    // Only what no held piece has already: the rest is counted as sent again.
    auto it = held_.upper_bound(begin);
    if (it != held_.begin()) {
        const auto before = std::prev(it);
        if (before->first + before->second.bytes.size() > begin) it = before;
    }
    std::uint64_t cursor = begin;
    // Fills only the gaps between held pieces: with pieces at 200 (50 bytes) and 300 (10 bytes),
    // new bytes 220 to 320 count 30 and 10 as retransmitted and insert 250 to 300 and 310 to 320,
    // so held pieces never overlap.
    while (cursor < end) {
        if (it == held_.end() || it->first >= end) {
            insert(cursor, end);
            break;
        }
        if (it->first > cursor) insert(cursor, it->first);
        const std::uint64_t pieceEnd = it->first + it->second.bytes.size();
        const std::uint64_t overlapFrom = std::max(cursor, it->first), overlapTo = std::min(end, pieceEnd);
        if (overlapTo > overlapFrom) stats_.retransmittedBytes += overlapTo - overlapFrom;
        cursor = std::max(cursor, pieceEnd);
        ++it;
    }
    KeepWithinLimits();
}

void TcpReassembler::Drain() {
    // A piece can start before next_ when a cut hole jumped past its start. A piece at 90 of 30
    // bytes with next_ 100 drops 10 as retransmitted and hands on 20.
    while (!held_.empty() && held_.begin()->first <= next_) {
        auto node = held_.extract(held_.begin());
        Piece& piece = node.mapped();
        heldBytes_ -= piece.bytes.size();
        budget_.held -= piece.bytes.size();
        const std::uint64_t already = std::min<std::uint64_t>(next_ - node.key(), piece.bytes.size());
        stats_.retransmittedBytes += already;
        const std::span<const std::uint8_t> rest = std::span<const std::uint8_t>(piece.bytes).subspan(already);
        if (!rest.empty()) Deliver(rest, {piece.origin.packet, piece.origin.offset + already, piece.origin.time});
    }
}

bool TcpReassembler::SkipToHeld() {
    // Returns true whenever something was held, even if no hole was needed. After the hole next_
    // equals the first piece's start, so each call drains at least that piece and loops over it
    // finish.
    if (ended_ || held_.empty()) return false;
    const std::uint64_t first = held_.begin()->first;
    if (first > next_) Hole(first - next_);
    Drain();
    EndAtFin();
    return true;
}

void TcpReassembler::KeepWithinLimits() {
    // Gives up gaps until this stream is within maxHeld_ and the shared budget is within its
    // limit, or until nothing of its own is held; bytes that other streams hold can keep the
    // shared budget over its limit.
    while ((heldBytes_ > maxHeld_ || budget_.held > budget_.limit) && SkipToHeld()) {
    }
}

void TcpReassembler::Acknowledged(std::uint32_t acknowledgement) {
    if (!started_ || ended_) return;
    // An acknowledgement at or before next_, read with wrapping, tells nothing new, so old and
    // duplicate ones are ignored.
    const auto ahead = static_cast<std::int32_t>(acknowledgement - nextSequence_);
    if (ahead <= 0) return;
    // With next_ 100 at sequence 5000, acknowledgement 5030 gives offset 130; a FIN at 125 lowers
    // it to 125.
    std::uint64_t acknowledged = next_ + static_cast<std::uint64_t>(ahead);
    // The FIN takes a sequence number that is no byte of the stream.
    if (fin_) acknowledged = std::min(acknowledged, *fin_);
    // Gaps before held pieces are given up through SkipToHeld; once no held piece lies below the
    // acknowledged offset, the rest up to it is one hole.
    while (!ended_ && next_ < acknowledged) {
        if (held_.empty() || held_.begin()->first >= acknowledged) {
            Hole(acknowledged - next_);
            Drain();
            break;
        }
        SkipToHeld();
    }
    EndAtFin();
}

void TcpReassembler::EndAtFin() {
    if (!ended_ && fin_ && next_ >= *fin_) End();
}

void TcpReassembler::Finish() {
    if (!started_ || ended_) return;
    while (SkipToHeld()) {
    }
    // SkipToHeld may already have ended the stream at its FIN.
    if (ended_) return;
    // Without a FIN the stream ends at next_; with one, the bytes up to it that never came become
    // a last hole.
    if (fin_ && next_ < *fin_) Hole(*fin_ - next_);
    End();
}

void TcpReassembler::End() {
    // The held bytes go back to the shared budget and are dropped unsent; ended_ stops Add,
    // Acknowledged and Finish until a new SYN.
    budget_.held -= heldBytes_;
    heldBytes_ = 0;
    held_.clear();
    ended_ = true;
    sink_.OnStreamEnd();
}

}  // namespace mavlink
