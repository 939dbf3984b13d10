// Why a bad frame's CRC failed, from its own bytes alone: with no CRC_EXTRA, with another
// CRC_EXTRA, or with trailing zeros put back (found by stepping the register back over them);
// agreements of frames on another CRC_EXTRA are tallied for the summary's notes, for a bounded
// number of ids.
#include "mavlink/diagnosis.h"

#include <algorithm>
#include <array>

#include "checksum/crc.h"
#include "mavlink/register_steps.h"

namespace mavlink {
namespace {

using detail::Advance;
using detail::Retreat;

// The fewest trailing zero bytes (up to `most`) that, put back with len raised to match, make
// the frame's CRC check; 0 if none do.
unsigned ZerosPutBack(const Frame& frame, std::uint8_t crcExtra, unsigned most) {
    const Header& h = frame.header;
    // The register R that the frame's bytes must leave before CRC_EXTRA: Advance(R) ^ T[extra]
    // must be the wire CRC.
    const std::uint16_t target = Retreat(static_cast<std::uint16_t>(frame.wireCrc ^ checksum::CrcTable[crcExtra]));
    // Bytes after len, through the payload: their count carries a change of len to the end.
    const std::size_t afterLength = h.headerSize() - 2 + h.length;
    std::array<std::uint16_t, 8> lengthBit{};  // L^afterLength(T[1 << j])
    for (unsigned j = 0; j < 8; ++j) {
        std::uint16_t r = checksum::CrcTable[1U << j];
        for (std::size_t i = 0; i < afterLength; ++i) r = Advance(r);
        lengthBit[j] = r;
    }
    // With k zeros: L^k(partial ^ change(len -> len + k)) == target, that is
    // partial ^ change == Retreat^k(target).
    std::uint16_t wanted = target;
    for (unsigned k = 1; k <= most; ++k) {
        wanted = Retreat(wanted);
        const unsigned d = h.length ^ (h.length + k);
        std::uint16_t change = 0;
        for (unsigned j = 0; j < 8; ++j)
            if (d & (1U << j)) change ^= lengthBit[j];
        if ((frame.partialCrc ^ change) == wanted) return k;
    }
    return 0;
}

}  // namespace

Findings Examine(const Frame& frame, const MessageInfo& message) {
    Findings f;
    f.matchesWithoutExtra = frame.partialCrc == frame.wireCrc;
    f.otherExtra = MatchingCrcExtra(frame.partialCrc, frame.wireCrc);
    const unsigned most = message.maxLength > frame.header.length ? message.maxLength - frame.header.length : 0;
    f.zerosPutBack = ZerosPutBack(frame, message.crcExtra, most);
    return f;
}

Diagnosis::Diagnosis(std::function<void(const Event&)> release) : release_(std::move(release)) {}

void Diagnosis::Add(Event event) {
    if (auto* frame = std::get_if<FrameEvent>(&event)) {
        const ScannedFrame& s = frame->scanned;
        const std::uint32_t id = s.frame.header.messageId;
        if (s.status == FrameStatus::UnknownId) {
            if (const auto extra = MatchingCrcExtra(s.frame.partialCrc, s.frame.wireCrc)) {
                if (unknownIds_.contains(id) || unknownIds_.size() < kUnknownIdsTracked) {
                    unknownIds_.insert(id);
                    ++unknown_[{id, *extra}].frames;
                } else {
                    ++untracked_;
                }
            }
        } else if (s.status == FrameStatus::BadCrc && s.message) {
            frame->findings = Examine(s.frame, *s.message);
            const Findings& f = frame->findings;
            if (f.matchesWithoutExtra) {
                frame->cause = Cause::NoCrcExtra;
            } else if (f.otherExtra) {
                frame->cause = Cause::OtherCrcExtra;
                Tally& tally = bad_[{id, *f.otherExtra}];
                tally.message = s.message;
                ++tally.frames;
            } else {
                frame->cause = f.zerosPutBack != 0 ? Cause::TrimmedPayload : Cause::Damaged;
            }
        }
    }
    release_(event);
}

std::vector<Agreement> Diagnosis::Agreements() const {
    std::vector<Agreement> agreements;
    for (const auto* tallies : {&bad_, &unknown_})
        for (const auto& [key, tally] : *tallies)
            if (tally.frames >= 2) agreements.push_back({key.first, tally.message, key.second, tally.frames});
    std::stable_sort(agreements.begin(), agreements.end(),
                     [](const Agreement& a, const Agreement& b) { return a.id < b.id; });
    return agreements;
}

}  // namespace mavlink
