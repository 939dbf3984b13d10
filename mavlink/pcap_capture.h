// pcap captures, read with libpcap: each UDP datagram's payload scanned on its own, every other
// packet skipped and counted.
#pragma once

#include <cstdint>
#include <span>

#include "mavlink/capture.h"
#include "mavlink/checker.h"
#include "mavlink/scanner.h"

namespace mavlink {

// One captured packet, of the libpcap link type (DLT_*) `linkType`: counted, and its UDP
// payload scanned on its own, or the packet skipped and counted (any other packet, and every
// packet of a link type that is not looked into).
void CheckPacket(int linkType, std::span<const std::uint8_t> packet, Scanner& scanner, Checker& checker,
                 Summary& summary);

// Checks the packets of the capture that `fd` reads, after the bytes `head` already read from it.
void CheckPackets(int fd, std::span<const std::uint8_t> head, const MessageTable& table, const CheckOptions& options,
                  Checker& checker, Summary& summary);

}  // namespace mavlink
