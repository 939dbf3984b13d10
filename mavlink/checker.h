// What the scanner finds, turned into events that carry their place in the capture (the file
// offset, or the packet and the offset in it), counted in the summary and the link's statistics
// (a good signed frame's signature judged and its replay looked for), diagnosed, then handed to
// the listener in order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mavlink/capture.h"
#include "mavlink/diagnosis.h"
#include "mavlink/link_stats.h"
#include "mavlink/scanner.h"
#include "mavlink/signing.h"
#include "mavlink/stream_places.h"

namespace mavlink {

class Checker final : public ScanSink {
public:
    Checker(CaptureListener& listener, Summary& summary)
        : listener_(listener),
          summary_(summary),
          diagnosis_([this](const Event& e) { Release(e); }),
          goodFramesWanted_(listener.WantsGoodFrames()) {
        if (!summary_.link) summary_.link = std::make_shared<LinkStats>();
        link_ = summary_.link.get();
    }

    // Offsets from now on count from `base` within packet `packet`, received at `time`
    // (microseconds since 1970) when known, in the flow numbered `flow` by the link's
    // statistics (LinkStats::FlowIndex).
    void Place(std::uint64_t packet, std::uint64_t base, std::optional<std::uint64_t> time = std::nullopt,
               std::uint32_t flow = LinkStats::kNoFlow) {
        packet_ = packet;
        base_ = base;
        time_ = time.value_or(LinkStats::kNoTime);
        flow_ = flow;
        places_ = nullptr;
        if (time) link_->Time(*time);
    }
    // Offsets from now on are those of a stream put together from packets, placed by `places`.
    void PlaceStream(StreamPlaces& places, std::uint32_t flow) {
        places_ = &places;
        flow_ = flow;
        packet_ = 0;
        base_ = 0;
        time_ = LinkStats::kNoTime;
    }

    void OnFrame(const ScannedFrame& frame) override {
        // The common case at once, with nothing more than it needs: a good unsigned frame of a
        // file or a datagram (a .tlog time stamp's low two bits may hold a link number).
        const Header& h = frame.frame.header;
        if (frame.status == FrameStatus::Ok && !places_ && !h.isSigned()) [[likely]] {
            ++summary_.ok;
            ++(h.version == 1 ? summary_.okV1 : summary_.okV2);
            link_->Good(flow_, frame.frame, frame.message, frame.prefix ? *frame.prefix & ~std::uint64_t{3} : time_);
            if (goodFramesWanted_) AddGood(frame);
            return;
        }
        OnOtherFrame(frame);
    }

    void OnGarbage(const GarbageRun& run) override {
        summary_.garbageBytes += run.length;
        ++summary_.garbageRuns;
        GarbageEvent event{{run.offset, run.length}, packet_};
        std::optional<std::uint64_t> time;
        Locate(event.run.offset, event.packet, time);
        diagnosis_.Add(event);
    }

    // `length` bytes of the stream being placed that the capture lacks, found at packet `packet`.
    void OnHole(std::uint64_t packet, std::uint64_t length, const FlowKey& flow) {
        ++summary_.streamHoles;
        summary_.streamBytesLost += length;
        diagnosis_.Add(HoleEvent{packet, length, flow});
    }

    void Finish() {
        summary_.untrackedUnknownIds = diagnosis_.untracked();
        for (const Agreement& agreement : diagnosis_.Agreements()) listener_.OnAgreement(agreement);
        listener_.OnSummary(summary_);
    }

private:
    // Every other frame: a bad one, a good one of a stream, or a signed one, whose signature is
    // judged.
    // A good frame reported as a line, apart from the common case so that its event is built
    // only when wanted.
    [[gnu::noinline]] void AddGood(const ScannedFrame& frame) { Add(FrameEvent{frame, packet_, Cause::None, {}}); }

    [[gnu::noinline]] void OnOtherFrame(const ScannedFrame& frame) {
        switch (frame.status) {
            case FrameStatus::Ok: break;
            case FrameStatus::BadCrc: ++summary_.badCrc; return Add(FrameEvent{frame, packet_, Cause::None, {}});
            case FrameStatus::UnknownId: ++summary_.unknownId; return Add(FrameEvent{frame, packet_, Cause::None, {}});
            case FrameStatus::Truncated: ++summary_.truncated; return Add(FrameEvent{frame, packet_, Cause::None, {}});
        }
        ++summary_.ok;
        ++(frame.frame.header.version == 1 ? summary_.okV1 : summary_.okV2);
        std::uint64_t time = frame.prefix ? *frame.prefix & ~std::uint64_t{3} : time_;
        if (places_ && !frame.prefix)
            if (const auto origin = places_->Find(frame.offset)) time = origin->time.value_or(LinkStats::kNoTime);
        link_->Good(flow_, frame.frame, frame.message, time);
        FrameEvent event{frame, packet_, Cause::None, {}};
        bool problem = false;
        if (frame.frame.header.isSigned()) {
            ++summary_.okSigned;
            problem = Signature(event);
        }
        if (problem || goodFramesWanted_) Add(std::move(event));
    }

    // A frame event placed in the capture and diagnosed.
    void Add(FrameEvent event) {
        std::optional<std::uint64_t> time;
        Locate(event.scanned.offset, event.packet, time);
        diagnosis_.Add(std::move(event));
    }

    // Where an offset found by the scanner lies in the capture, and when it came.
    void Locate(std::uint64_t& offset, std::uint64_t& packet, std::optional<std::uint64_t>& time) {
        if (!places_) {
            offset += base_;
            return;
        }
        // Placed by its offset in the stream alone when that is no longer known.
        if (const auto origin = places_->Find(offset)) {
            offset = origin->offset;
            packet = origin->packet;
            time = origin->time;
        }
    }

    // A good signed frame's signature counted, its replay looked for; whether it is a problem.
    bool Signature(FrameEvent& event) {
        const ScannedSignature& s = event.scanned.signature;
        const Header& h = event.scanned.frame.header;
        if (!s.present) return false;
        event.signature = !s.valid ? SignatureVerdict::Unchecked : *s.valid ? SignatureVerdict::Good : SignatureVerdict::Bad;
        if (event.signature == SignatureVerdict::Good) {
            const ReplayTracker::Result seen = replays_.Check(s.block.linkId, h.system, h.component, s.block.timestamp);
            event.replay = seen.verdict == ReplayTracker::Verdict::Replay;
            event.lastTimestamp = seen.last;
        }
        switch (event.signature) {
            case SignatureVerdict::Good: ++summary_.signaturesGood; break;
            case SignatureVerdict::Bad: ++summary_.signaturesBad; break;
            case SignatureVerdict::Unchecked: ++summary_.signaturesUnchecked; break;
            case SignatureVerdict::None: break;
        }
        summary_.replays += event.replay;
        link_->Signature(s.block.linkId, event.signature, event.replay);
        return event.signature == SignatureVerdict::Bad || event.replay;
    }

    // An event decided: what it says of the link counted, then handed on.
    void Release(const Event& e) {
        if (const auto* f = std::get_if<FrameEvent>(&e); f && f->scanned.headerComplete) {
            const Header& h = f->scanned.frame.header;
            switch (f->scanned.status) {
                case FrameStatus::BadCrc: link_->BadCrc(h, f->scanned.message, f->cause); break;
                case FrameStatus::UnknownId: link_->UnknownId(h); break;
                case FrameStatus::Truncated: link_->Truncated(h, f->scanned.message); break;
                case FrameStatus::Ok: break;
            }
        }
        listener_.OnEvent(e);
    }

    CaptureListener& listener_;
    Summary& summary_;
    LinkStats* link_ = nullptr;
    Diagnosis diagnosis_;
    const bool goodFramesWanted_;
    ReplayTracker replays_;
    std::uint64_t packet_ = 0;
    std::uint64_t base_ = 0;
    std::uint64_t time_ = LinkStats::kNoTime;  // of the packet being read
    std::uint32_t flow_ = LinkStats::kNoFlow;
    StreamPlaces* places_ = nullptr;
};

}  // namespace mavlink
