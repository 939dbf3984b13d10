// What the scanner finds, turned into events that carry their place in the capture (the file
// offset, or the packet and the offset in it), counted in the summary and diagnosed, then handed
// to the listener in order.
#pragma once

#include <cstdint>

#include "mavlink/capture.h"
#include "mavlink/diagnosis.h"
#include "mavlink/scanner.h"

namespace mavlink {

class Checker final : public ScanSink {
public:
    Checker(CaptureListener& listener, Summary& summary)
        : listener_(listener),
          summary_(summary),
          diagnosis_([&listener](const Event& e) { listener.OnEvent(e); }),
          goodFramesWanted_(listener.WantsGoodFrames()) {}

    // Offsets from now on count from `base` within packet `packet`.
    void Place(std::uint64_t packet, std::uint64_t base) {
        packet_ = packet;
        base_ = base;
    }

    void OnFrame(const ScannedFrame& frame) override {
        switch (frame.status) {
            case FrameStatus::Ok:
                ++summary_.ok;
                ++(frame.frame.header.version == 1 ? summary_.okV1 : summary_.okV2);
                if (frame.frame.header.isSigned()) ++summary_.okSigned;
                if (!goodFramesWanted_) return;
                break;
            case FrameStatus::BadCrc: ++summary_.badCrc; break;
            case FrameStatus::UnknownId: ++summary_.unknownId; break;
            case FrameStatus::Truncated: ++summary_.truncated; break;
        }
        FrameEvent event{frame, packet_, Cause::None, {}};
        event.scanned.offset += base_;
        diagnosis_.Add(std::move(event));
    }

    void OnGarbage(const GarbageRun& run) override {
        summary_.garbageBytes += run.length;
        ++summary_.garbageRuns;
        diagnosis_.Add(GarbageEvent{{run.offset + base_, run.length}, packet_});
    }

    void Finish() {
        summary_.untrackedUnknownIds = diagnosis_.untracked();
        for (const Agreement& agreement : diagnosis_.Agreements()) listener_.OnAgreement(agreement);
        listener_.OnSummary(summary_);
    }

private:
    CaptureListener& listener_;
    Summary& summary_;
    Diagnosis diagnosis_;
    const bool goodFramesWanted_;
    std::uint64_t packet_ = 0;
    std::uint64_t base_ = 0;
};

}  // namespace mavlink
