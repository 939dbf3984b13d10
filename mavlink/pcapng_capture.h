// pcapng captures, read block by block: each packet looked into by the link type of the
// interface it was captured on, each UDP datagram's payload scanned on its own, every other
// packet skipped and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "mavlink/capture.h"
#include "mavlink/checker.h"

namespace mavlink {

// The longest block read: libpcap's own limit. A block that says it is longer is an error,
// whatever its type, and nothing is allocated for it.
inline constexpr std::size_t kMaxPcapngBlock = std::size_t{16} << 20;

// Checks the packets of the pcapng capture that `fd` reads, after the bytes `head` already read
// from it.
void CheckPcapngPackets(int fd, std::span<const std::uint8_t> head, const MessageTable& table,
                        const CheckOptions& options, Checker& checker, Summary& summary);

}  // namespace mavlink
