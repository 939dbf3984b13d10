// pcapng is read here rather than with libpcap, which reads pcap: libpcap gives a whole capture
// one link type, that of the first interface, and refuses a section whose interfaces have
// different ones; a capture taken on several interfaces at once (an Ethernet one beside a
// Linux cooked "any" or a tunnel's raw IP one) is such a section. Here each packet is looked
// into by its own interface's link type, and a packet of a link type that is not looked into is
// skipped and counted like any packet that holds no UDP datagram.
//
// What is read: section headers (in either byte order; each section describes its own
// interfaces), interface descriptions, and enhanced, simple and (obsolete) packet blocks; every
// other block is passed over unread. Times are not reported, so an interface's time stamp
// resolution is not read. Every block is bounded by kMaxPcapngBlock before anything is read
// into memory for it.
#include "mavlink/pcapng_capture.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mavlink/capture_read.h"
#include "mavlink/packet.h"
#include "mavlink/packet_flows.h"
#include "mavlink/pcap_capture.h"
#include "mavlink/scanner.h"

namespace mavlink {
namespace {

constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescription = 1;
constexpr std::uint32_t kObsoletePacket = 2;
constexpr std::uint32_t kSimplePacket = 3;
constexpr std::uint32_t kEnhancedPacket = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
// Type and length before the body, the length again after it.
constexpr std::size_t kBlockFrame = 12;

// Reads the capture's bytes: the head already read, then the file descriptor, through a buffer.
class Input {
public:
    Input(int fd, std::span<const std::uint8_t> head, const CheckOptions& options)
        : fd_(fd), head_(head), options_(options) {}

    // Fills `to` with the next `size` bytes; false at the end, an error or an interruption, with
    // `got` the bytes there were (and result() saying which).
    bool Read(std::uint8_t* to, std::size_t size, std::size_t& got) {
        got = 0;
        while (got < size) {
            if (used_ == filled_ && !Refill()) {
                position_ += got;
                return false;
            }
            const std::size_t n = std::min(size - got, filled_ - used_);
            std::memcpy(to + got, buffer_.data() + used_, n);
            used_ += n;
            got += n;
        }
        position_ += got;
        return true;
    }
    // Passes over the next `size` bytes, as Read() does.
    bool Skip(std::uint64_t size, std::uint64_t& skipped) {
        skipped = 0;
        while (skipped < size) {
            if (used_ == filled_ && !Refill()) {
                position_ += skipped;
                return false;
            }
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - skipped, filled_ - used_));
            used_ += n;
            skipped += n;
        }
        position_ += skipped;
        return true;
    }

    ReadResult result() const noexcept { return result_; }
    // Bytes read so far.
    std::uint64_t position() const noexcept { return position_; }

private:
    bool Refill() {
        used_ = filled_ = 0;
        if (!head_.empty()) {
            filled_ = std::min(head_.size(), buffer_.size());
            std::memcpy(buffer_.data(), head_.data(), filled_);
            head_ = head_.subspan(filled_);
            return true;
        }
        std::size_t got = 0;
        result_ = ReadSome(fd_, buffer_.data(), buffer_.size(), options_, got);
        if (result_ != ReadResult::Data) return false;
        filled_ = got;
        return true;
    }

    int fd_;
    std::span<const std::uint8_t> head_;
    const CheckOptions& options_;
    std::array<std::uint8_t, 1 << 16> buffer_;
    std::size_t used_ = 0, filled_ = 0;
    std::uint64_t position_ = 0;
    ReadResult result_ = ReadResult::Data;
};

struct Interface {
    int linkType;           // DLT_*
    std::uint32_t snapLength;  // 0: none
    // Its time stamps count units of 10^-power seconds, or of 2^-power with `binary`, from
    // `offset` seconds after 1970.
    unsigned power = 6;
    bool binary = false;
    std::int64_t offset = 0;

    // Microseconds since 1970 for a time stamp, or nullopt for one that cannot be one.
    std::optional<std::uint64_t> Microseconds(std::uint64_t stamp) const noexcept {
        unsigned __int128 us = stamp;
        if (binary) {
            us = power >= 64 ? 0 : (us * 1'000'000) >> power;
        } else if (power > 6) {
            for (unsigned i = 6; i < power && us != 0; ++i) us /= 10;
        } else {
            for (unsigned i = power; i < 6; ++i) us *= 10;
        }
        const __int128 shifted = static_cast<__int128>(us) + static_cast<__int128>(offset) * 1'000'000;
        if (shifted < 0 || shifted > static_cast<__int128>(UINT64_MAX)) return std::nullopt;
        return static_cast<std::uint64_t>(shifted);
    }
};

class PcapngReader {
public:
    PcapngReader(int fd, std::span<const std::uint8_t> head, const MessageTable& table, const CheckOptions& options,
                 Checker& checker, Summary& summary)
        : input_(fd, head, options), flows_(table, options, checker, summary), summary_(summary) {}

    void Run() {
        while (NextBlock()) {
        }
        flows_.Finish();
    }

private:
    std::uint32_t U32(const std::uint8_t* p) const noexcept {
        return big_ ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]
                    : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
    std::uint16_t U16(const std::uint8_t* p) const noexcept {
        return static_cast<std::uint16_t>(big_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }

    // Stops the reading with what is wrong with the block that starts at `at_`.
    bool Fail(const std::string& problem) {
        summary_.error = "block at byte " + std::to_string(at_) + ": " + problem;
        return false;
    }
    // Stops the reading where the input stopped: its end (inside a block), an error, or an
    // interruption.
    bool Stopped(std::uint64_t needs) {
        switch (input_.result()) {
            case ReadResult::Interrupted: summary_.interrupted = true; return false;
            case ReadResult::Error: summary_.error = std::strerror(errno); return false;
            case ReadResult::End:
            case ReadResult::Data: break;
        }
        return Fail("cut short (needs " + std::to_string(needs) + " bytes, has " +
                    std::to_string(input_.position() - at_) + ")");
    }

    // Reads one block and does what it says; false when the reading ends.
    bool NextBlock() {
        at_ = input_.position();
        std::uint8_t start[12];
        std::size_t got = 0;
        if (!input_.Read(start, 8, got)) {
            // The end between two blocks is the capture's end.
            if (got == 0 && input_.result() == ReadResult::End && section_) return false;
            if (got == 0 && input_.result() == ReadResult::End) return Fail("no section header block: not pcapng");
            return Stopped(kBlockFrame);
        }
        const std::uint32_t type = U32(start);  // the section header's reads the same either way
        if (type == kSectionHeader) {
            if (!input_.Read(start + 8, 4, got)) return Stopped(kBlockFrame + 16);
            // The byte-order magic, read big-endian: as it is, or with its bytes the other way round.
            const std::uint32_t magic = std::uint32_t{start[8]} << 24 | std::uint32_t{start[9]} << 16 |
                                        std::uint32_t{start[10]} << 8 | start[11];
            if (magic == kByteOrderMagic) big_ = true;
            else if (magic == __builtin_bswap32(kByteOrderMagic)) big_ = false;
            else return Fail("a section header block without pcapng's byte-order magic");
        } else if (!section_) {
            return Fail("no section header block: not pcapng");
        }
        const std::uint32_t length = U32(start + 4);
        if (length < kBlockFrame + (type == kSectionHeader ? 16 : 0) || length % 4 != 0)
            return Fail("a block length of " + std::to_string(length) + " bytes, which no block has");
        if (length > kMaxPcapngBlock)
            return Fail("a block length of " + std::to_string(length) + " bytes, longer than the " +
                        std::to_string(kMaxPcapngBlock >> 20) + " MiB read at most");
        const bool wanted = type == kSectionHeader || type == kInterfaceDescription || type == kEnhancedPacket ||
                            type == kSimplePacket || type == kObsoletePacket;
        // The body, and the length that closes the block.
        const std::size_t already = type == kSectionHeader ? 4 : 0;
        const std::size_t rest = length - 8 - already;
        if (wanted) {
            block_.resize(rest);
            if (!input_.Read(block_.data(), rest, got)) return Stopped(length);
        } else {
            std::uint64_t skipped = 0;
            block_.resize(4);
            if (!input_.Skip(rest - 4, skipped) || !input_.Read(block_.data(), 4, got)) return Stopped(length);
        }
        const std::uint32_t closing = U32(block_.data() + block_.size() - 4);
        if (closing != length)
            return Fail("a block length of " + std::to_string(length) + " bytes at its start and " +
                        std::to_string(closing) + " at its end");
        const std::span<const std::uint8_t> body(block_.data(), block_.size() - 4);
        switch (type) {
            case kSectionHeader: return Section(body);
            case kInterfaceDescription: return Describe(body);
            case kEnhancedPacket: return Enhanced(body);
            case kSimplePacket: return Simple(body);
            case kObsoletePacket: return Obsolete(body);
            default: return true;
        }
    }

    // After the byte-order magic: the version, the section's length and options.
    bool Section(std::span<const std::uint8_t> body) {
        const unsigned major = U16(body.data());
        if (major != 1)
            return Fail("pcapng version " + std::to_string(major) + "." + std::to_string(U16(body.data() + 2)) +
                        ", which is not read (only 1)");
        section_ = true;
        interfaces_.clear();
        return true;
    }

    bool Describe(std::span<const std::uint8_t> body) {
        if (body.size() < 8) return Fail("an interface description block too short for one");
        Interface interface{LinkTypeFromFile(U16(body.data())), U32(body.data() + 4)};
        // Options: code, length, the value padded to 4 bytes; the time stamps' resolution
        // (if_tsresol, 9) and offset (if_tsoffset, 14) are what matter here.
        for (std::size_t at = 8; at + 4 <= body.size();) {
            const unsigned code = U16(body.data() + at), length = U16(body.data() + at + 2);
            if (code == 0 || at + 4 + length > body.size()) break;
            const std::uint8_t* value = body.data() + at + 4;
            if (code == 9 && length >= 1) {
                interface.binary = (value[0] & 0x80) != 0;
                interface.power = value[0] & 0x7F;
            } else if (code == 14 && length >= 8) {
                const std::uint64_t high = U32(value + (big_ ? 0 : 4)), low = U32(value + (big_ ? 4 : 0));
                interface.offset = static_cast<std::int64_t>(high << 32 | low);
            }
            at += 4 + (length + 3) / 4 * 4;
        }
        interfaces_.push_back(interface);
        return true;
    }

    const Interface* Find(std::uint32_t id) {
        if (id >= interfaces_.size()) {
            Fail("a packet of interface " + std::to_string(id) + ", which its section has not described");
            return nullptr;
        }
        return &interfaces_[id];
    }

    bool Packet(const Interface& interface, std::span<const std::uint8_t> data, std::optional<std::uint64_t> time) {
        flows_.Packet(interface.linkType, data, time);
        return true;
    }

    // Interface, time stamp (high and low words), captured length, original length, the data.
    bool Enhanced(std::span<const std::uint8_t> body) {
        if (body.size() < 20) return Fail("an enhanced packet block too short for one");
        const Interface* interface = Find(U32(body.data()));
        if (!interface) return false;
        const std::uint32_t captured = U32(body.data() + 12);
        if (captured > body.size() - 20)
            return Fail("a packet of " + std::to_string(captured) + " bytes in a block with room for " +
                        std::to_string(body.size() - 20));
        const std::uint64_t stamp = std::uint64_t{U32(body.data() + 4)} << 32 | U32(body.data() + 8);
        return Packet(*interface, body.subspan(20, captured), interface->Microseconds(stamp));
    }

    // The original length, then the data, captured on the section's first interface up to its
    // snapshot length.
    bool Simple(std::span<const std::uint8_t> body) {
        if (body.size() < 4) return Fail("a simple packet block too short for one");
        const Interface* interface = Find(0);
        if (!interface) return false;
        std::size_t captured = std::min<std::size_t>(U32(body.data()), body.size() - 4);
        if (interface->snapLength != 0) captured = std::min<std::size_t>(captured, interface->snapLength);
        // No time stamp.
        return Packet(*interface, body.subspan(4, captured), std::nullopt);
    }

    // Interface (16 bits), drops (16 bits), time stamp, captured length, original length, data.
    bool Obsolete(std::span<const std::uint8_t> body) {
        if (body.size() < 20) return Fail("a packet block too short for one");
        const Interface* interface = Find(U16(body.data()));
        if (!interface) return false;
        const std::uint32_t captured = U32(body.data() + 12);
        if (captured > body.size() - 20)
            return Fail("a packet of " + std::to_string(captured) + " bytes in a block with room for " +
                        std::to_string(body.size() - 20));
        const std::uint64_t stamp = std::uint64_t{U32(body.data() + 4)} << 32 | U32(body.data() + 8);
        return Packet(*interface, body.subspan(20, captured), interface->Microseconds(stamp));
    }

    Input input_;
    PacketFlows flows_;
    Summary& summary_;
    std::uint64_t at_ = 0;  // where the block being read starts
    bool section_ = false;  // a section header has been read
    bool big_ = false;      // the section's byte order
    std::vector<Interface> interfaces_;
    std::vector<std::uint8_t> block_;  // the block being read, after its type and length
};

}  // namespace

void CheckPcapngPackets(int fd, std::span<const std::uint8_t> head, const MessageTable& table,
                        const CheckOptions& options, Checker& checker, Summary& summary) {
    PcapngReader(fd, head, table, options, checker, summary).Run();
}

}  // namespace mavlink
