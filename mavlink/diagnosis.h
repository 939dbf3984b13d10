// Why a frame's CRC failed, tried in this order on each bad frame:
//   1. the CRC matches with no CRC_EXTRA fed in: the sender leaves it out;
//   2. it matches with another CRC_EXTRA, on which two or more bad frames of that id agree:
//      sender and table disagree on the definition;
//   3. it matches once k trailing zero bytes are put back (k up to max_len - len, len raised by
//      k): the payload was trimmed after its CRC was computed;
//   4. otherwise: damaged in transit.
// For an unknown id, frames that agree on one CRC_EXTRA propose it; they are never verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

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
};

struct GarbageEvent {
    GarbageRun run;
    std::uint64_t packet = 0;
};

using Event = std::variant<FrameEvent, GarbageEvent>;

// Frames of one id that agree on a CRC_EXTRA other than the table's (message set), or on one
// for an id that no table knows (message null).
struct Agreement {
    std::uint32_t id = 0;
    const MessageInfo* message = nullptr;
    std::uint8_t crcExtra = 0;
    std::uint64_t frames = 0;
};

// Decides the cause of each bad frame and passes every event on in the order it came. A bad
// frame whose CRC would match another CRC_EXTRA waits for a second one to agree: until then it,
// and what comes after it, is held, for up to `holdAtMost` events after it; past that, or at the
// end, it is decided without the agreement. So memory stays bounded however long the capture.
class Diagnosis {
public:
    static constexpr std::size_t kHoldAtMost = 4096;

    explicit Diagnosis(std::function<void(const Event&)> release, std::size_t holdAtMost = kHoldAtMost);

    void Add(Event event);
    // A good frame that nobody is to see: it still counts towards the window of a held frame.
    void Pass();
    // Decides and releases everything held.
    void Finish();
    // Two or more frames agreeing, by id and CRC_EXTRA; complete after Finish().
    std::vector<Agreement> Agreements() const;

private:
    using Key = std::pair<std::uint32_t, std::uint8_t>;
    struct Tally {
        const MessageInfo* message = nullptr;
        std::uint64_t frames = 0;
    };

    bool Undecided(const Event& event) const noexcept;
    void Release(bool force);

    std::function<void(const Event&)> release_;
    std::size_t holdAtMost_;
    std::deque<std::pair<std::uint64_t, Event>> held_;  // each with its number in the order of events
    std::uint64_t events_ = 0;                          // events added or passed
    std::map<Key, Tally> bad_;      // bad frames by id and the other CRC_EXTRA they match
    std::map<Key, Tally> unknown_;  // frames of unknown ids by the CRC_EXTRA they match
};

}  // namespace mavlink
