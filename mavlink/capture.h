// Checking a whole capture: raw serial dumps, .tlog files (each frame after an 8-byte
// big-endian count of microseconds since 1970, whose low two bits may hold a link number), and
// pcap or pcapng files of MAVLink over UDP (pcap read with libpcap, pcapng block by block here;
// each datagram scanned on its own). The format is told from the content unless it is given.
// Read as a stream, in bounded memory, from any file descriptor: a pipe works as a file does.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "mavlink/capture_format.h"
#include "mavlink/diagnosis.h"
#include "mavlink/link_stats.h"
#include "mavlink/message_table.h"
#include "mavlink/signing.h"

namespace mavlink {

struct Summary {
    CaptureFormat format = CaptureFormat::Raw;
    std::uint64_t ok = 0, okV1 = 0, okV2 = 0, okSigned = 0;
    std::uint64_t badCrc = 0, unknownId = 0, truncated = 0;
    std::uint64_t garbageBytes = 0, garbageRuns = 0;
    std::uint64_t packets = 0, datagrams = 0, skippedPackets = 0;  // pcap and pcapng
    std::uint64_t untrackedUnknownIds = 0;  // frames of unknown ids past those tracked for proposals
    std::uint64_t droppedDatagrams = 0;  // a live UDP port: datagrams the kernel dropped, its buffer full
    std::uint64_t tcpSegments = 0;       // pcap and pcapng: packets of TCP, each flow read as a stream
    // Streams put together from packets (TCP, and UDP with udpStream): the holes where the
    // capture lacks bytes, and the bytes in them; bytes sent again, taken once.
    std::uint64_t streamHoles = 0, streamBytesLost = 0, retransmittedBytes = 0;
    // Good signed frames: signatures good and bad (with a key), not checked (without), and good
    // ones whose time stamp did not go forward (replays).
    std::uint64_t signaturesGood = 0, signaturesBad = 0, signaturesUnchecked = 0, replays = 0;
    std::string error;         // why reading stopped before the end, if it did
    bool interrupted = false;  // the stop flag was raised
    // The link's health frame by frame: losses, rates, signatures (set by every check).
    std::shared_ptr<LinkStats> link;

    // No bad CRC, no frame cut short, no bad signature, and read to the end.
    bool intact() const noexcept {
        return badCrc == 0 && truncated == 0 && signaturesBad == 0 && error.empty() && !interrupted;
    }
    // No frame's CRC could be checked: no frame of a known id was found.
    bool checkedNothing() const noexcept { return ok == 0 && badCrc == 0; }
    // What --strict asks for besides: no unknown id, no garbage, and something checked.
    bool spotless() const noexcept { return unknownId == 0 && garbageBytes == 0 && !checkedNothing(); }
};

// Where a check's results go, in order: the events, then the agreements, then the summary.
class CaptureListener {
public:
    virtual ~CaptureListener() = default;
    virtual void OnEvent(const Event& event) = 0;
    virtual void OnAgreement(const Agreement& agreement) = 0;
    virtual void OnSummary(const Summary& summary) = 0;
    // Whether OnEvent is to be called for good frames too; they are counted either way.
    virtual bool WantsGoodFrames() const { return true; }
};

struct CheckOptions {
    std::optional<CaptureFormat> format;  // told from the content when not given
    // Checked before each read and whenever a signal interrupts one: when set, the capture ends
    // there, as if it ended there, and the summary says it was interrupted.
    const volatile std::sig_atomic_t* stop = nullptr;
    // Called before each read, which may wait: what is found so far can be sent on meanwhile.
    std::function<void()> beforeRead;
    // A live capture: read for this long at most, from its start, then ended as if it ended
    // there (not interrupted).
    std::optional<std::chrono::milliseconds> duration;
    // Meanwhile, the summary so far is handed to onInterval this often.
    std::optional<std::chrono::milliseconds> interval;
    std::function<void(const Summary&)> onInterval;
    // Signed frames are checked with this key when it is given.
    const SecretKey* key = nullptr;
    // The datagrams of each UDP flow are one stream, instead of each scanned on its own.
    bool udpStream = false;
};

// Checks the capture that `fd` reads, to its end.
Summary CheckCapture(int fd, const MessageTable& table, const CheckOptions& options, CaptureListener& listener);

}  // namespace mavlink
