// pcap captures, read with libpcap; each packet handed on as its transport says
// (packet_flows.h).
#pragma once

#include <cstdint>
#include <span>

#include "mavlink/capture.h"
#include "mavlink/checker.h"

namespace mavlink {

// Checks the packets of the capture that `fd` reads, after the bytes `head` already read from it.
void CheckPackets(int fd, std::span<const std::uint8_t> head, const MessageTable& table, const CheckOptions& options,
                  Checker& checker, Summary& summary);

}  // namespace mavlink
