// Feeds arbitrary bytes to the whole check as a capture file, its format told from its content
// and then forced to pcapng (read block by block by our own reader): it must never crash nor
// read outside what it was given; every packet counted is a UDP datagram, a TCP segment or a
// skipped one; each event belongs to a packet counted (or to none, for raw and .tlog), in order
// but for the frames of TCP streams, which are placed in the packet where they start; a frame
// said to be good must check with its message's CRC_EXTRA; a record is read whole or the reading
// stops with an error.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <variant>

#include "mavlink/capture.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

const mavlink::MessageTable& Table() {
    static const mavlink::MessageTable table = [] {
        mavlink::MessageTable t;
        t.Add({0, "HEARTBEAT", 50, 9, 9, {}});
        t.Add({200, "LAB_SAMPLE", 117, 14, 19, {}});
        return t;
    }();
    return table;
}

struct Listener : mavlink::CaptureListener {
    std::uint64_t lastPacket = 0;
    int summaries = 0;

    void OnEvent(const mavlink::Event& e) override {
        Require(summaries == 0);
        const std::uint64_t packet = std::visit([](const auto& event) { return event.packet; }, e);
        lastPacket = std::max(lastPacket, packet);
        if (const auto* f = std::get_if<mavlink::FrameEvent>(&e); f && f->scanned.status == mavlink::FrameStatus::Ok)
            Require(f->scanned.message &&
                    mavlink::CrcWithExtra(f->scanned.frame.partialCrc, f->scanned.message->crcExtra) == f->scanned.frame.wireCrc);
    }
    void OnAgreement(const mavlink::Agreement&) override { Require(summaries == 0); }
    void OnSummary(const mavlink::Summary& s) override {
        ++summaries;
        Require(s.packets == s.datagrams + s.tcpSegments + s.skippedPackets);
        Require(s.link != nullptr);
        Require(lastPacket <= s.packets);
    }
};

void CheckAs(int fd, std::optional<mavlink::CaptureFormat> format) {
    lseek(fd, 0, SEEK_SET);
    mavlink::CheckOptions options;
    options.format = format;
    Listener listener;
    const mavlink::Summary s = mavlink::CheckCapture(fd, Table(), options, listener);
    Require(listener.summaries == 1);
    Require(!s.interrupted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("capture", MFD_CLOEXEC);
    Require(fd >= 0);
    Require(write(fd, data, size) == static_cast<ssize_t>(size));
    CheckAs(fd, std::nullopt);
    CheckAs(fd, mavlink::CaptureFormat::Pcapng);
    close(fd);
    return 0;
}
