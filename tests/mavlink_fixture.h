// A small made-up dialect, and frames and captures built by hand, for the tests of the MAVLink
// library and of crc16sum --mavlink. Frames get their CRC from the plain bit-by-bit reference,
// not from the code under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crc_reference.h"

namespace mavlink_fixture {

// Two files: lab.xml includes base.xml. HEARTBEAT is written from its public field list. The
// others are made up to hold what CRC_EXTRA depends on: fields of equal size whose written
// order is not their alphabetical one (LAB_SAMPLE), so many of them that only a stable sort
// keeps their order (LAB_MANY), arrays whose total size orders them otherwise than their
// element size (LAB_LABEL), extensions, a 24-bit id (LAB_WIDE), a message with no base field
// (LAB_EMPTY), and the things that must change nothing: enum and units attributes,
// descriptions, <deprecated> and <wip/>.
inline const char* const kBaseXml = R"(<?xml version="1.0"?>
<mavlink>
  <version>3</version>
  <enums>
    <enum name="LAB_STATE">
      <entry value="0" name="LAB_STATE_IDLE"/>
    </enum>
  </enums>
  <messages>
    <message id="0" name="HEARTBEAT">
      <description>The heartbeat.</description>
      <field type="uint8_t" name="type">Vehicle type</field>
      <field type="uint8_t" name="autopilot">Autopilot type</field>
      <field type="uint8_t" name="base_mode">System mode</field>
      <field type="uint32_t" name="custom_mode">Autopilot-specific flags</field>
      <field type="uint8_t" name="system_status">System status</field>
      <field type="uint8_t_mavlink_version" name="mavlink_version">Protocol version</field>
    </message>
    <message id="200" name="LAB_SAMPLE">
      <description>A sample.</description>
      <field type="int16_t" name="temperature" units="cdegC">Temperature</field>
      <field type="float" name="pressure" units="hPa">Pressure</field>
      <field type="uint16_t" name="humidity">Humidity</field>
      <field type="int32_t" name="altitude" units="mm">Altitude</field>
      <field type="uint8_t" name="state" enum="LAB_STATE">State</field>
      <field type="int8_t" name="trend">Trend</field>
      <extensions/>
      <field type="uint32_t" name="uptime" units="ms">Uptime</field>
      <field type="uint8_t" name="quality">Quality</field>
    </message>
  </messages>
</mavlink>
)";

inline const char* const kLabXml = R"(<?xml version="1.0"?>
<mavlink>
  <include>base.xml</include>
  <messages>
    <message id="201" name="LAB_LABEL">
      <deprecated since="2024-01" replaced_by="LAB_SAMPLE">Use LAB_SAMPLE.</deprecated>
      <description>A label.</description>
      <field type="char[16]" name="label">Label</field>
      <field type="uint16_t[4]" name="channels">Channels</field>
      <field type="uint8_t" name="count">Count</field>
    </message>
    <message id="1193046" name="LAB_WIDE">
      <wip/>
      <description>A message with a three-byte id.</description>
      <field type="uint64_t" name="stamp">Stamp</field>
      <field type="double" name="value">Value</field>
      <field type="uint8_t[3]" name="flags">Flags</field>
    </message>
    <message id="203" name="LAB_MANY">
      <field type="uint16_t" name="f00">F0</field>
      <field type="uint8_t" name="f01">F1</field>
      <field type="float" name="f02">F2</field>
      <field type="uint16_t" name="f03">F3</field>
      <field type="uint8_t" name="f04">F4</field>
      <field type="float" name="f05">F5</field>
      <field type="uint16_t" name="f06">F6</field>
      <field type="uint8_t" name="f07">F7</field>
      <field type="float" name="f08">F8</field>
      <field type="uint16_t" name="f09">F9</field>
      <field type="uint8_t" name="f10">F10</field>
      <field type="float" name="f11">F11</field>
      <field type="uint16_t" name="f12">F12</field>
      <field type="uint8_t" name="f13">F13</field>
      <field type="float" name="f14">F14</field>
      <field type="uint16_t" name="f15">F15</field>
      <field type="uint8_t" name="f16">F16</field>
      <field type="float" name="f17">F17</field>
      <field type="uint16_t" name="f18">F18</field>
      <field type="uint8_t" name="f19">F19</field>
    </message>
    <message id="202" name="LAB_EMPTY">
      <description>Extensions only.</description>
      <extensions/>
      <field type="uint8_t" name="note">Note</field>
    </message>
  </messages>
</mavlink>
)";

// CRC_EXTRA and payload lengths from mavlink_crc_extra_reference.py, an independent
// computation; HEARTBEAT's 50 is also the published value.
struct Expected {
    std::uint32_t id;
    const char* name;
    std::uint8_t crcExtra, minLength, maxLength;
};
inline constexpr Expected kHeartbeat{0, "HEARTBEAT", 50, 9, 9};
inline constexpr Expected kLabSample{200, "LAB_SAMPLE", 117, 14, 19};
inline constexpr Expected kLabLabel{201, "LAB_LABEL", 147, 25, 25};
inline constexpr Expected kLabEmpty{202, "LAB_EMPTY", 10, 0, 1};
inline constexpr Expected kLabMany{203, "LAB_MANY", 23, 45, 45};
inline constexpr Expected kLabWide{1193046, "LAB_WIDE", 204, 19, 19};
// LAB_SAMPLE with its field altitude named height instead, as another side may define it.
inline constexpr std::uint8_t kLabSampleRenamedCrcExtra = 227;

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// ----- frames -----------------------------------------------------------------------------

struct FrameParts {
    int version = 2;
    std::uint32_t id = 0;
    std::string payload;
    std::optional<std::uint8_t> crcExtra;  // none: the CRC is computed without one
    std::uint8_t seq = 0, sys = 1, comp = 1;
    std::uint8_t compat = 0;
    bool sign = false;
};

inline std::string Byte(unsigned b) { return std::string(1, static_cast<char>(b & 0xFF)); }

inline std::string Build(const FrameParts& s) {
    std::string f;
    if (s.version == 1) {
        f = Byte(0xFE) + Byte(static_cast<unsigned>(s.payload.size())) + Byte(s.seq) + Byte(s.sys) + Byte(s.comp) +
            Byte(s.id);
    } else {
        f = Byte(0xFD) + Byte(static_cast<unsigned>(s.payload.size())) + Byte(s.sign ? 1 : 0) + Byte(s.compat) +
            Byte(s.seq) + Byte(s.sys) + Byte(s.comp) + Byte(s.id) + Byte(s.id >> 8) + Byte(s.id >> 16);
    }
    f += s.payload;
    std::string covered = f.substr(1);
    if (s.crcExtra) covered += Byte(*s.crcExtra);
    const std::uint16_t crc = testing_support::ReferenceRegister(covered);
    f += Byte(crc) + Byte(crc >> 8);
    if (s.sign) f += std::string(13, '\x5A');
    return f;
}

// HEARTBEAT's payload in wire order: custom_mode, type, autopilot, base_mode, system_status,
// mavlink_version.
inline std::string HeartbeatPayload(std::uint8_t type = 2) {
    return std::string("\x10\x00\x00\x00", 4) + Byte(type) + Byte(3) + Byte(0x81) + Byte(4) + Byte(3);
}

inline std::string Heartbeat(int version = 2, std::uint8_t seq = 0) {
    return Build({version, kHeartbeat.id, HeartbeatPayload(), kHeartbeat.crcExtra, seq});
}

// A LAB_SAMPLE payload of the full 19 bytes, ending in `zeros` zero bytes.
inline std::string SamplePayload(unsigned zeros = 0) {
    std::string p;
    for (unsigned i = 0; i < 19 - zeros; ++i) p += Byte(0x31 + i);
    return p + std::string(zeros, '\0');
}

// The frame with its payload's last `k` bytes dropped and len lowered to match, the CRC left
// as it was: what a forwarder that trims after the CRC sends.
inline std::string Trimmed(const std::string& frame, unsigned k) {
    const std::size_t header = static_cast<unsigned char>(frame[0]) == 0xFE ? 6 : 10;
    const std::size_t length = static_cast<unsigned char>(frame[1]);
    std::string out = frame;
    out.erase(header + length - k, k);
    out[1] = static_cast<char>(length - k);
    return out;
}

// The frame with one payload bit flipped.
inline std::string Damaged(const std::string& frame) {
    std::string out = frame;
    const std::size_t header = static_cast<unsigned char>(frame[0]) == 0xFE ? 6 : 10;
    out[header] = static_cast<char>(out[header] ^ 0x04);
    return out;
}

// A signed frame whose 13-byte signature block is `block`, written as hex digits.
inline std::string WithSignatureBlock(std::string frame, const std::string& blockHex) {
    frame.resize(frame.size() - 13);
    for (std::size_t i = 0; i + 1 < blockHex.size(); i += 2) frame += Byte(static_cast<unsigned>(std::stoul(blockHex.substr(i, 2), nullptr, 16)));
    return frame;
}

// ----- captures ---------------------------------------------------------------------------

inline std::string Big(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += Byte(static_cast<unsigned>(v >> (8 * i)));
    return s;
}
inline std::string Little(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += Byte(static_cast<unsigned>(v >> (8 * i)));
    return s;
}

// 2024-05-01T12:00:00Z in microseconds since 1970.
inline constexpr std::uint64_t kMay2024 = 1714564800ULL * 1000000ULL;

// A .tlog record: the time stamp (with the link number in its low two bits), then the frame.
inline std::string TlogRecord(std::uint64_t microseconds, const std::string& frame) {
    return Big(microseconds, 8) + frame;
}

inline std::string Udp(const std::string& payload, std::uint16_t port = 14550) {
    return Big(port, 2) + Big(port, 2) + Big(8 + payload.size(), 2) + Big(0, 2) + payload;
}
// A TCP segment: `flags` as in the header (0x02 SYN, 0x01 FIN, 0x04 RST, 0x10 ACK, 0x18 PSH
// and ACK); `options` bytes of options (a multiple of 4) after the fixed header.
inline std::string Tcp(const std::string& payload, std::uint32_t seq, std::uint8_t flags = 0x18,
                       std::uint16_t source = 5760, std::uint16_t destination = 40000, std::uint32_t ack = 0,
                       std::size_t options = 0) {
    return Big(source, 2) + Big(destination, 2) + Big(seq, 4) + Big(ack, 4) + Byte(static_cast<unsigned>((20 + options) / 4 << 4)) +
           Byte(flags) + Big(65535, 2) + Big(0, 2) + Big(0, 2) + std::string(options, '\x01') + payload;
}
// IPv4 carrying `inner` of protocol `protocol` (17 UDP, 6 TCP); `fragment` sets the
// more-fragments flag.
inline std::string IPv4(const std::string& inner, std::uint8_t protocol = 17, bool fragment = false,
                        std::uint32_t source = 0x7F000001, std::uint32_t destination = 0x7F000001) {
    return Byte(0x45) + Byte(0) + Big(20 + inner.size(), 2) + Big(1, 2) + Big(fragment ? 0x2000 : 0x4000, 2) + Byte(64) +
           Byte(protocol) + Big(0, 2) + Big(source, 4) + Big(destination, 4) + inner;
}
// IPv6 (from 2001:db8::1 to ::1) carrying `inner` of protocol `protocol`, behind a hop-by-hop options
// header when `options` is set.
inline std::string IPv6(const std::string& inner, bool options = false, std::uint8_t protocol = 17) {
    const std::string extension = options ? Byte(protocol) + Byte(0) + std::string(6, '\x01') : "";
    return Big(0x60000000, 4) + Big(extension.size() + inner.size(), 2) + Byte(options ? 0 : protocol) + Byte(64) +
           Big(0x20010DB8, 4) + std::string(11, '\0') + Byte(1) + std::string(15, '\0') + Byte(1) + extension + inner;
}
inline std::string Ethernet(const std::string& ip, std::uint16_t type, bool vlan = false) {
    return std::string(12, '\x02') + (vlan ? Big(0x8100, 2) + Big(5, 2) : "") + Big(type, 2) + ip;
}

// libpcap link types.
inline constexpr std::uint32_t kLinkNull = 0, kLinkEthernet = 1, kLinkRaw = 101, kLinkLoop = 108, kLinkSll = 113,
                               kLinkSll2 = 276;

inline std::string PcapFile(std::uint32_t linkType, const std::vector<std::string>& packets) {
    std::string f = Little(0xA1B2C3D4, 4) + Little(2, 2) + Little(4, 2) + Little(0, 4) + Little(0, 4) +
                    Little(65535, 4) + Little(linkType, 4);
    std::uint32_t second = 1714564800;
    for (const std::string& p : packets)
        f += Little(second++, 4) + Little(0, 4) + Little(p.size(), 4) + Little(p.size(), 4) + p;
    return f;
}

// A pcap file whose packets were captured at the times given, in microseconds since 1970.
inline std::string TimedPcapFile(std::uint32_t linkType, const std::vector<std::pair<std::uint64_t, std::string>>& packets) {
    std::string f = Little(0xA1B2C3D4, 4) + Little(2, 2) + Little(4, 2) + Little(0, 4) + Little(0, 4) +
                    Little(65535, 4) + Little(linkType, 4);
    for (const auto& [time, p] : packets)
        f += Little(time / 1000000, 4) + Little(time % 1000000, 4) + Little(p.size(), 4) + Little(p.size(), 4) + p;
    return f;
}

// A pcapng file built block by block, each section in its own byte order.
class Pcapng {
public:
    // A section header block; the blocks that follow are in its byte order.
    Pcapng& Section(bool bigEndian = false) {
        big_ = bigEndian;
        return Block(0x0A0D0D0A, Number(0x1A2B3C4D, 4) + Number(1, 2) + Number(0, 2) + Number(~0ULL, 8));
    }
    // An interface description block, with options already encoded if any.
    Pcapng& Interface(std::uint32_t linkType, std::uint32_t snapLength = 65535, const std::string& options = "") {
        return Block(1, Number(linkType, 2) + Number(0, 2) + Number(snapLength, 4) + options);
    }
    // `stamp` counts units of the interface's time stamp resolution (microseconds unless its
    // options say otherwise).
    Pcapng& Enhanced(std::uint32_t interface, const std::string& packet, std::uint64_t stamp = 0) {
        return Block(6, Number(interface, 4) + Number(stamp >> 32, 4) + Number(stamp & 0xFFFFFFFF, 4) +
                            Number(packet.size(), 4) + Number(packet.size(), 4) + Padded(packet));
    }
    Pcapng& Simple(const std::string& packet, std::size_t originalLength = 0) {
        return Block(3, Number(originalLength != 0 ? originalLength : packet.size(), 4) + Padded(packet));
    }
    // The obsolete packet block.
    Pcapng& Obsolete(std::uint16_t interface, const std::string& packet) {
        return Block(2, Number(interface, 2) + Number(0, 2) + Number(0, 4) + Number(0, 4) + Number(packet.size(), 4) +
                            Number(packet.size(), 4) + Padded(packet));
    }
    // Any block: type, total length, the body padded to 4 bytes, the total length again.
    Pcapng& Block(std::uint32_t type, const std::string& body) {
        const std::string padded = Padded(body);
        const std::size_t total = 12 + padded.size();
        bytes_ += Number(type, 4) + Number(total, 4) + padded + Number(total, 4);
        return *this;
    }
    // Bytes as they are, for what no well-formed block holds.
    Pcapng& Raw(const std::string& bytes) {
        bytes_ += bytes;
        return *this;
    }
    std::string Number(std::uint64_t v, int bytes) const { return big_ ? Big(v, bytes) : Little(v, bytes); }
    const std::string& bytes() const { return bytes_; }

private:
    static std::string Padded(const std::string& body) { return body + std::string((4 - body.size() % 4) % 4, '\0'); }

    std::string bytes_;
    bool big_ = false;
};

inline std::string PcapngFile(std::uint32_t linkType, const std::vector<std::string>& packets) {
    const auto block = [](std::uint32_t type, const std::string& body) {
        std::string padded = body + std::string((4 - body.size() % 4) % 4, '\0');
        const std::size_t total = 12 + padded.size();
        return Little(type, 4) + Little(total, 4) + padded + Little(total, 4);
    };
    std::string f = block(0x0A0D0D0A, Little(0x1A2B3C4D, 4) + Little(1, 2) + Little(0, 2) + Little(~0ULL, 8));
    f += block(1, Little(linkType, 2) + Little(0, 2) + Little(65535, 4));
    for (const std::string& p : packets)
        f += block(6, Little(0, 4) + Little(0, 4) + Little(0, 4) + Little(p.size(), 4) + Little(p.size(), 4) + p);
    return f;
}

}  // namespace mavlink_fixture
