// Why a frame's CRC failed, decided from that frame alone, wherever it lies in the capture,
// tried in this order:
//   1. the CRC matches with no CRC_EXTRA fed in: the sender leaves it out;
//   2. it matches with another CRC_EXTRA: sender and table may disagree on the definition (one
//      frame alone cannot confirm it: damage matches some CRC_EXTRA one time in 256);
//   3. it matches once k trailing zero bytes are put back (k up to max_len - len, len raised by
//      k): the payload was trimmed after its CRC was computed;
//   4. otherwise: damaged in transit.
// What a frame alone cannot tell is concluded about an id as a whole: bad frames of a known id
// that agree on another CRC_EXTRA (sender and table disagree on the definition), and frames of
// an unknown id that agree on one (a proposal; they are never verified).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "mavlink/flows.h"
#include "mavlink/scanner.h"

namespace mavlink {

// What a bad frame's CRC matches, each found on its own.
struct Findings {
    bool matchesWithoutExtra = false;
    std::optional<std::uint8_t> otherExtra;  // the CRC_EXTRA with which it would match
    unsigned zerosPutBack = 0;               // the fewest trailing zeros with which it matches; 0: none
};

Findings Examine(const Frame& frame, const MessageInfo& message);

enum class Cause { None, NoCrcExtra, OtherCrcExtra, TrimmedPayload, Damaged };

// A frame as reported: where it is, what it is and, for a bad CRC, why.
struct FrameEvent {
    ScannedFrame scanned;     // its offset counts from the start of the file, or of the packet
    std::uint64_t packet = 0;  // 1 for the first packet of a pcap or pcapng file; 0 otherwise
    Cause cause = Cause::None;
    Findings findings;
    SignatureVerdict signature = SignatureVerdict::None;
    // A good signature whose time stamp is not after the last one of its stream, lastTimestamp.
    bool replay = false;
    std::uint64_t lastTimestamp = 0;
};

struct GarbageEvent {
    GarbageRun run;
    std::uint64_t packet = 0;
};

// Bytes of a stream put together from packets (a TCP flow, or a UDP flow joined into one
// stream) that the capture does not hold: lost to it. The stream goes on after them; a frame
// they cut is reported before them, truncated.
struct HoleEvent {
    std::uint64_t packet = 0;  // the packet that showed them missing (the last one, at the end)
    std::uint64_t length = 0;
    FlowKey flow;
};

using Event = std::variant<FrameEvent, GarbageEvent, HoleEvent>;

// Frames of one id that agree on a CRC_EXTRA other than the table's (message set), or on one
// for an id that no table knows (message null).
struct Agreement {
    std::uint32_t id = 0;
    const MessageInfo* message = nullptr;
    std::uint8_t crcExtra = 0;
    std::uint64_t frames = 0;
};

// Decides the cause of each bad frame as it comes and passes every event on at once, in order;
// counts the frames that agree on a CRC_EXTRA, by id. Memory stays bounded whatever the capture
// holds: known ids are the table's; of unknown ids, only the first kUnknownIdsTracked are.
class Diagnosis {
public:
    static constexpr std::size_t kUnknownIdsTracked = 4096;

    explicit Diagnosis(std::function<void(const Event&)> release);

    void Add(Event event);
    // Two or more frames agreeing, by id and CRC_EXTRA, so far.
    std::vector<Agreement> Agreements() const;
    // Frames of unknown ids past the first kUnknownIdsTracked, which no proposal counts.
    std::uint64_t untracked() const noexcept { return untracked_; }

private:
    using Key = std::pair<std::uint32_t, std::uint8_t>;
    struct Tally {
        const MessageInfo* message = nullptr;
        std::uint64_t frames = 0;
    };

    std::function<void(const Event&)> release_;
    std::map<Key, Tally> bad_;            // bad frames by id and the other CRC_EXTRA they match
    std::map<Key, Tally> unknown_;        // frames of unknown ids by the CRC_EXTRA they match
    std::set<std::uint32_t> unknownIds_;  // the unknown ids tracked in unknown_
    std::uint64_t untracked_ = 0;
};

}  // namespace mavlink
