// pcap files read by libpcap from the descriptor through a stdio cookie, so that the bytes
// already read to tell the format, and a pipe, are read as a file is.
#include "mavlink/pcap_capture.h"

#include <pcap/pcap.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "mavlink/capture_read.h"
#include "mavlink/packet.h"
#include "mavlink/packet_flows.h"

namespace mavlink {
namespace {

// What libpcap reads: the bytes already taken to tell the format, then the rest of `fd`.
struct PcapSource {
    int fd;
    std::span<const std::uint8_t> head;
    const CheckOptions* options;
    bool interrupted = false;

    static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
        auto& self = *static_cast<PcapSource*>(cookie);
        if (!self.head.empty()) {
            const std::size_t n = std::min(size, self.head.size());
            std::memcpy(buffer, self.head.data(), n);
            self.head = self.head.subspan(n);
            return static_cast<ssize_t>(n);
        }
        std::size_t got = 0;
        switch (ReadSome(self.fd, reinterpret_cast<std::uint8_t*>(buffer), size, *self.options, got)) {
            case ReadResult::Data: return static_cast<ssize_t>(got);
            case ReadResult::End: return 0;
            case ReadResult::Interrupted: self.interrupted = true; return -1;
            case ReadResult::Error: return -1;
        }
        return -1;
    }
};

}  // namespace

void CheckPackets(int fd, std::span<const std::uint8_t> head, const MessageTable& table, const CheckOptions& options,
                  Checker& checker, Summary& summary) {
    PcapSource source{fd, head, &options};
    // The stream is libpcap's to close; closing it leaves the file descriptor open.
    FILE* stream = fopencookie(&source, "r", {&PcapSource::Read, nullptr, nullptr, nullptr});
    if (!stream) {
        summary.error = std::strerror(errno);
        return;
    }
    char error[PCAP_ERRBUF_SIZE] = "";
    const std::unique_ptr<pcap_t, void (*)(pcap_t*)> pcap(pcap_fopen_offline(stream, error), pcap_close);
    if (!pcap) {
        std::fclose(stream);
        summary.error = source.interrupted ? "" : error;
        summary.interrupted = source.interrupted;
        return;
    }
    const int linkType = pcap_datalink(pcap.get());
    if (!LinkTypeSupported(linkType)) {
        const char* name = pcap_datalink_val_to_name(linkType);
        summary.error = "link-layer type " + std::to_string(linkType) + (name ? std::string(" (") + name + ")" : "") +
                        " is not supported (only Ethernet, Linux cooked capture, loopback and raw IP)";
        return;
    }
    PacketFlows flows(table, options, checker, summary);
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    for (;;) {
        const int got = pcap_next_ex(pcap.get(), &header, &data);
        if (got == PCAP_ERROR_BREAK) break;
        if (got != 1) {
            if (source.interrupted) summary.interrupted = true;
            else summary.error = "after packet " + std::to_string(summary.packets) + ": " + pcap_geterr(pcap.get());
            break;
        }
        const std::uint64_t time = static_cast<std::uint64_t>(header->ts.tv_sec) * 1'000'000 +
                                   static_cast<std::uint64_t>(header->ts.tv_usec);
        flows.Packet(linkType, std::span<const std::uint8_t>(data, header->caplen), time);
    }
    flows.Finish();
}

}  // namespace mavlink
