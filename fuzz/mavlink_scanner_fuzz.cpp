// Feeds arbitrary bytes to the MAVLink scanner as a raw capture and as a .tlog, and its events
// to the diagnosis: it must never crash; the events must be the same whether the bytes come at
// once or in pieces; without a prefix they must cover every byte once, in order, also when the
// input pauses after every piece; a frame said to be good must check with its message's
// CRC_EXTRA, a bad one must not and must declare a length its message allows, an unknown id
// must be one the table does not know; and the diagnosis must pass on every event at once, in
// order, every bad frame with its cause.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "mavlink/diagnosis.h"
#include "mavlink/scanner.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

const mavlink::MessageTable& Table() {
    static const mavlink::MessageTable table = [] {
        mavlink::MessageTable t;
        t.Add({0, "HEARTBEAT", 50, 9, 9, {}});
        t.Add({1, "ZERO_EXTRA", 0, 0, 4, {}});
        t.Add({200, "LAB_SAMPLE", 117, 14, 19, {}});
        t.Add({1193046, "LAB_WIDE", 204, 19, 19, {}});
        return t;
    }();
    return table;
}

struct Seen {
    bool garbage;
    std::uint64_t offset, length;
    mavlink::FrameStatus status;
    std::uint16_t partial, wire;
    bool operator==(const Seen&) const = default;
};

struct Recorder : mavlink::ScanSink {
    std::vector<Seen> seen;
    std::vector<mavlink::ScannedFrame> frames;
    void OnFrame(const mavlink::ScannedFrame& f) override {
        const std::uint64_t length = f.status == mavlink::FrameStatus::Truncated ? f.has : f.frame.header.size();
        seen.push_back({false, f.offset, length, f.status, f.frame.partialCrc, f.frame.wireCrc});
        frames.push_back(f);
    }
    void OnGarbage(const mavlink::GarbageRun& run) override {
        seen.push_back({true, run.offset, run.length, mavlink::FrameStatus::Ok, 0, 0});
    }
};

// With `settle`, the input pauses after every piece.
Recorder Scan(std::span<const std::uint8_t> bytes, std::size_t prefix, std::size_t piece, bool settle = false) {
    Recorder recorder;
    mavlink::Scanner scanner(Table(), prefix, recorder);
    scanner.Begin();
    while (!bytes.empty()) {
        const std::size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size());
        scanner.Feed(bytes.first(n));
        if (settle) scanner.Settle();
        bytes = bytes.subspan(n);
    }
    scanner.End();
    return recorder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const std::size_t prefix : {std::size_t{0}, std::size_t{8}}) {
        const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 61;
        const Recorder whole = Scan(bytes, prefix, 0);
        Require(Scan(bytes, prefix, piece).seen == whole.seen);

        const Recorder settled = Scan(bytes, prefix, piece, true);
        for (const Recorder* r : {&whole, &settled}) {
            std::uint64_t covered = 0;
            for (const Seen& s : r->seen) {
                if (prefix == 0) Require(s.offset == covered);
                Require(s.offset >= covered && s.length > 0);
                covered = s.offset + s.length;
            }
            Require(covered <= size && (prefix != 0 || covered == size));
            for (const mavlink::ScannedFrame& f : r->frames) {
                const mavlink::MessageInfo* known = Table().Find(f.frame.header.messageId);
                switch (f.status) {
                    case mavlink::FrameStatus::Ok:
                        Require(known && mavlink::CrcWithExtra(f.frame.partialCrc, known->crcExtra) == f.frame.wireCrc);
                        break;
                    case mavlink::FrameStatus::BadCrc:
                        Require(known && mavlink::CrcWithExtra(f.frame.partialCrc, known->crcExtra) != f.frame.wireCrc);
                        Require(mavlink::LengthAllowed(f.frame.header, *known));
                        break;
                    case mavlink::FrameStatus::UnknownId: Require(!known && f.message == nullptr); break;
                    case mavlink::FrameStatus::Truncated: Require(f.has < f.needs); break;
                }
            }
        }

        std::vector<std::uint64_t> released;
        mavlink::Diagnosis diagnosis([&](const mavlink::Event& e) {
            const auto* frame = std::get_if<mavlink::FrameEvent>(&e);
            if (frame && frame->scanned.status == mavlink::FrameStatus::BadCrc) Require(frame->cause != mavlink::Cause::None);
            released.push_back(frame ? frame->scanned.offset : std::get<mavlink::GarbageEvent>(e).run.offset);
        });
        for (std::size_t i = 0, f = 0; i < whole.seen.size(); ++i) {
            if (whole.seen[i].garbage) diagnosis.Add(mavlink::GarbageEvent{{whole.seen[i].offset, whole.seen[i].length}, 0});
            else diagnosis.Add(mavlink::FrameEvent{whole.frames[f++], 0, mavlink::Cause::None, {}});
            Require(released.size() == i + 1 && released[i] == whole.seen[i].offset);
        }
    }
    return 0;
}
