// The health of a link, counted frame by frame: for each system and component (and, in a
// capture of several flows, for each flow), the frames received, those lost by sequence gaps
// and those repeated; for each message id, its frames, its bad CRCs by cause and the time of
// its first and last frame, hence its rate; for each signing link id, the signatures good, bad
// and not checked, and the replays.
//
// Loss is counted as the reference libraries count it: a good frame whose sequence number is
// not the one after the last of its system and component says (seq - last - 1) mod 256 frames
// were lost between them. A frame with the same sequence number, id, length and CRC as the last
// one of its system and component is a repeat (sent twice, or captured twice), counted apart
// and not as 255 lost. Only good frames count here: a bad frame's header cannot be trusted.
//
// Memory is bounded: at most kMaxFlows flows, kMaxSources systems and components in all, and
// kMaxIds message ids are counted each on their own; any further is counted together, as
// "other", and said to be.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mavlink/diagnosis.h"
#include "mavlink/flows.h"
#include "mavlink/frame.h"
#include "mavlink/signing.h"

namespace mavlink {

struct SequenceCount {
    std::uint64_t frames = 0;    // good frames, repeats included
    std::uint64_t lost = 0;      // by sequence gaps
    std::uint64_t repeated = 0;  // the same frame again

    // Lost out of what was sent: lost / (frames - repeated + lost), in percent; 0 when nothing was.
    double LossPercent() const noexcept {
        const std::uint64_t sent = frames - repeated + lost;
        return sent == 0 ? 0.0 : 100.0 * static_cast<double>(lost) / static_cast<double>(sent);
    }
    void Add(const SequenceCount& other) noexcept {
        frames += other.frames;
        lost += other.lost;
        repeated += other.repeated;
    }
};

// Bad CRCs counted by the cause decided for them.
enum CauseIndex { kCauseNoCrcExtra, kCauseOtherCrcExtra, kCauseTrimmedPayload, kCauseDamaged, kCauses };

struct MessageCount {
    const MessageInfo* message = nullptr;  // null for an unknown id
    std::uint64_t ok = 0;
    std::array<std::uint64_t, kCauses> badCrc{};
    std::uint64_t unknown = 0;    // frames of an id no definition knows
    std::uint64_t truncated = 0;  // cut short with their header whole
    std::optional<std::uint64_t> first, last;  // microseconds since 1970, of good frames

    std::uint64_t bad() const noexcept { return badCrc[0] + badCrc[1] + badCrc[2] + badCrc[3]; }
    // Good frames a second between the first and the last; none without two times apart.
    std::optional<double> RateHz() const noexcept {
        if (ok < 2 || !first || !last || *last <= *first) return std::nullopt;
        return static_cast<double>(ok - 1) * 1e6 / static_cast<double>(*last - *first);
    }
    void Add(const MessageCount& other);
};

struct SignatureCount {
    std::uint64_t good = 0, bad = 0, unchecked = 0, replays = 0;
};

class LinkStats {
public:
    static constexpr std::size_t kMaxFlows = 4096;
    static constexpr std::size_t kMaxSources = 65536;
    static constexpr std::uint32_t kMaxIds = 4096;

    LinkStats();
    ~LinkStats();
    LinkStats(const LinkStats&) = delete;
    LinkStats& operator=(const LinkStats&) = delete;

    // A flow of the capture, numbered for Good(); past kMaxFlows, kOtherFlow.
    static constexpr std::uint32_t kNoFlow = 0xFFFFFFFF, kOtherFlow = 0xFFFFFFFE;
    std::uint32_t FlowIndex(const FlowKey& key);

    // A good frame, with the time it was received (microseconds since 1970) when known. Inline:
    // it runs for every good frame, and a clean capture is nearly all good frames.
    // kNoTime: the time is not known.
    static constexpr std::uint64_t kNoTime = ~std::uint64_t{0};
    void Good(std::uint32_t flow, const Frame& frame, const MessageInfo* message, std::uint64_t time) {
        const Header& h = frame.header;
        MessageCount* m = h.messageId < low_.size() ? low_[h.messageId] : nullptr;
        if (!m) [[unlikely]]
            m = &Message(h.messageId, message);
        ++m->ok;
        if (time != kNoTime) [[unlikely]]
            GoodAt(*m, time);
        // Frames of one system and component mostly follow one another.
        const std::uint32_t key = std::uint32_t{h.system} << 8 | h.component;
        if (key != lastKey_ || flow != lastFlow_) [[unlikely]] {
            lastSource_ = FindSource(flow, h.system, h.component);
            lastKey_ = key;
            lastFlow_ = flow;
        }
        Source* const source = lastSource_;
        if (!source || flow != kNoFlow) [[unlikely]] {
            CountInFlow(source, flow, frame);
            return;
        }
        Sequence(*source, frame);
    }

    // A frame whose CRC failed, of a known id, with its cause.
    void BadCrc(const Header& header, const MessageInfo* message, Cause cause);
    void UnknownId(const Header& header);
    void Truncated(const Header& header, const MessageInfo* message);
    // The time of any record of the capture, for its time range.
    void Time(std::uint64_t microseconds) noexcept {
        if (!first_ || microseconds < *first_) first_ = microseconds;
        if (!last_ || microseconds > *last_) last_ = microseconds;
    }
    void Signature(std::uint8_t linkId, SignatureVerdict verdict, bool replay);

    // Adds another capture's counts, for a total over several; the flows of each stay apart.
    void Add(const LinkStats& other);

    // Per system and component, summed over the flows: key system << 8 | component.
    std::map<std::uint16_t, SequenceCount> Sources() const;
    SequenceCount Total() const;
    // Per message id, in order of id, and the ids past kMaxIds together.
    const std::map<std::uint32_t, MessageCount>& Messages() const noexcept { return messages_; }
    const MessageCount& OtherIds() const noexcept { return otherIds_; }
    struct FlowCount {
        FlowKey key;
        SequenceCount count;
    };
    const std::vector<FlowCount>& Flows() const noexcept { return flows_; }
    const SequenceCount& OtherFlows() const noexcept { return otherFlows_; }
    std::uint64_t untrackedSources() const noexcept { return untrackedSources_; }
    const std::map<std::uint8_t, SignatureCount>& Signatures() const noexcept { return signatures_; }
    std::optional<std::uint64_t> first() const noexcept { return first_; }
    std::optional<std::uint64_t> last() const noexcept { return last_; }

private:
    struct Source {
        bool seen = false;
        std::uint8_t sequence = 0;
        std::uint64_t fingerprint = 0;
        SequenceCount count;
    };
    // The sources of one flow (or of a capture without flows), by system, then component.
    struct SourceTable {
        std::array<std::unique_ptr<std::array<Source, 256>>, 256> bySystem;
    };

    Source* FindSource(std::uint32_t flow, std::uint8_t system, std::uint8_t component);
    // The frame counted in its source's sequence; lost and repeated frames returned.
    static SequenceCount Sequence(Source& source, const Frame& frame) noexcept {
        const Header& h = frame.header;
        // What tells a frame from another with the same sequence number: its version, id, length
        // and the CRC over its header and payload.
        const std::uint64_t fingerprint = std::uint64_t{frame.partialCrc} | std::uint64_t{h.length} << 16 |
                                          std::uint64_t{h.messageId} << 24 | std::uint64_t{h.version} << 48;
        SequenceCount seen{1, 0, 0};
        if (source.seen) {
            if (h.sequence == source.sequence && fingerprint == source.fingerprint) seen.repeated = 1;
            else seen.lost = static_cast<std::uint8_t>(h.sequence - source.sequence - 1);
        }
        source.seen = true;
        source.sequence = h.sequence;
        source.fingerprint = fingerprint;
        source.count.Add(seen);
        return seen;
    }
    // A frame of a flow, or of a source past the limit (null).
    void CountInFlow(Source* source, std::uint32_t flow, const Frame& frame);
    void GoodAt(MessageCount& m, std::uint64_t time) noexcept {
        if (!m.first) m.first = time;
        m.last = time;
        Time(time);
    }
    std::uint32_t lastKey_ = 0xFFFFFFFF, lastFlow_ = kNoFlow;
    Source* lastSource_ = nullptr;
    MessageCount& Message(std::uint32_t id, const MessageInfo* message);

    SourceTable plain_;                                   // without flows
    std::vector<std::unique_ptr<SourceTable>> flowTables_;  // by flow index
    std::unordered_map<FlowKey, std::uint32_t, FlowKeyHash> flowIndex_;
    std::vector<FlowCount> flows_;
    SequenceCount otherFlows_;
    std::size_t sources_ = 0;
    std::uint64_t untrackedSources_ = 0;
    std::map<std::uint32_t, MessageCount> messages_;
    MessageCount otherIds_;
    // Each id's count, found by id in two steps: pages of 256 ids, made where some id falls.
    std::vector<std::unique_ptr<std::array<MessageCount*, 256>>> idPages_;
    std::array<MessageCount*, 256> low_{};  // ids 0..255, found in one step
    std::map<std::uint8_t, SignatureCount> signatures_;
    std::optional<std::uint64_t> first_, last_;
    // Sources added from another capture (Add), which keep no sequence state.
    std::map<std::uint16_t, SequenceCount> added_;
};

}  // namespace mavlink
