// The real mavcheck binary on the health of a link: the options for it refused when wrong,
// keys that are never shown, and (below) captures and live links whose losses, rates and
// signatures the tests know.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "loopback_port.h"
#include "mavlink_fixture.h"
#include "run_program.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using namespace mavlink_fixture;
using Result = testing_support::RunResult;
using Case = testing_support::CommandCase;

namespace {

const std::string kTryHelp = "Try 'mavcheck --help' for more information.\n";
const std::string kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Signed frames and the signature blocks that an independent computation gave them
// (mavlink_signing_reference.py): with the key above, unless said otherwise; link 0, at
// 2024-05-01T12:00:00Z (T0), unless said otherwise.
std::string SignedHeartbeat(std::uint8_t seq, std::uint8_t sys, const std::string& block) {
    FrameParts parts{2, kHeartbeat.id, HeartbeatPayload(), kHeartbeat.crcExtra, seq, sys};
    parts.sign = true;
    return WithSignatureBlock(Build(parts), block);
}
const std::string kSignedT0 = SignedHeartbeat(0, 1, "0000f868bbc81a1dc3e0fdaee8");
const std::string kSignedT1 = SignedHeartbeat(1, 1, "0001f868bbc81aef5397fa75ea");  // T0 + 10 µs
const std::string kSignedSampleLink1 = [] {
    FrameParts parts{2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 2};
    parts.sign = true;
    return WithSignatureBlock(Build(parts), "0178e468bbc81a321dcace6201");  // link 1, T0 - 50 ms
}();
const std::string kSignedWrongKey = SignedHeartbeat(3, 2, "00f9f768bbc81ae115bc7a2740");  // sys 2, another key
const std::string kSignedReplay = SignedHeartbeat(4, 1, "0000f868bbc81a6d53dadb5fec");   // T0 again
const std::string kSignedReplayInSequence = SignedHeartbeat(2, 1, "0000f868bbc81a64296142a3fd");  // T0 again

class LinkCommand : public ::testing::Test {
protected:
    const testing_support::ScratchFolder folder_{"mavcheck_link"};
    const fs::path& dir_ = folder_.path();

    void SetUp() override {
        Write("base.xml", kBaseXml);
        Write("lab.xml", kLabXml);
        Write("good.raw", Heartbeat(2, 0) + Heartbeat(2, 1));
        Write("key.hex", kKeyHex + "\n", 0600);
        Write("open.key", kKeyHex + "\n", 0644);
        Write("short.key", kKeyHex.substr(2) + "\n", 0600);
    }
    void Write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
        WriteFile(dir_ / name, bytes);
        chmod((dir_ / name).c_str(), mode);
    }
    Result Run(const std::vector<std::string>& args, const std::string& input = "") const {
        return testing_support::RunProgram(dir_, {MAVCHECK_PATH, args, input, "", ""});
    }
};

class LinkOptions : public LinkCommand, public ::testing::WithParamInterface<Case> {};

// Each option's argument checked as the command line is read, the key never repeated.
TEST_P(LinkOptions, AreRefusedWhenWrong) {
    const Case& c = GetParam();
    const Result r = Run(c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit, c.exit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkOptions,
    ::testing::Values(
        Case{"key_too_short", {"--dialect=lab.xml", "--key=" + kKeyHex.substr(1), "good.raw"}, "", "",
             "mavcheck: --key: the key has 63 hex digits; a key is 64 hex digits (32 bytes)\n" + kTryHelp, 1},
        Case{"key_not_hex", {"--dialect=lab.xml", "--key", kKeyHex.substr(0, 63) + "z", "good.raw"}, "", "",
             "mavcheck: --key: the key has a character that is not a hex digit (character 64); a key is 64 hex digits "
             "(32 bytes)\n" + kTryHelp,
             1},
        Case{"key_file_malformed", {"--dialect=lab.xml", "--key-file=short.key", "good.raw"}, "", "",
             "mavcheck: short.key: the key file has 62 hex digits; a key file holds 64 hex digits or 32 raw bytes\n", 1},
        Case{"key_file_missing", {"--dialect=lab.xml", "--key-file=none.key", "good.raw"}, "", "",
             "mavcheck: none.key: No such file or directory\n", 1},
        Case{"key_twice", {"--dialect=lab.xml", "--key-file=key.hex", "--key=" + kKeyHex, "good.raw"}, "", "",
             "mavcheck: give the key with --key or --key-file, not both\n" + kTryHelp, 1},
        Case{"key_with_crc_extra", {"--crc-extra", "--key=" + kKeyHex, "lab.xml"}, "", "",
             "mavcheck: the --key option is meaningless with --crc-extra\n" + kTryHelp, 1},
        Case{"baud_no_serial_speed", {"--dialect=lab.xml", "--baud=57601", "good.raw"}, "", "",
             "mavcheck: invalid argument '57601' for '--baud': give a speed a serial port can be set to, such as 57600 "
             "or 115200\n" + kTryHelp,
             1},
        Case{"baud_not_a_number", {"--dialect=lab.xml", "--baud=fast", "good.raw"}, "", "",
             "mavcheck: invalid argument 'fast' for '--baud': give a speed a serial port can be set to, such as 57600 "
             "or 115200\n" + kTryHelp,
             1},
        Case{"duration_zero", {"--dialect=lab.xml", "--duration=0", "good.raw"}, "", "",
             "mavcheck: invalid argument '0' for '--duration': give a number of seconds greater than 0\n" + kTryHelp, 1},
        Case{"duration_negative", {"--dialect=lab.xml", "--duration=-1", "good.raw"}, "", "",
             "mavcheck: invalid argument '-1' for '--duration': give a number of seconds greater than 0\n" + kTryHelp, 1},
        Case{"interval_not_a_number", {"--dialect=lab.xml", "--interval=1s", "good.raw"}, "", "",
             "mavcheck: invalid argument '1s' for '--interval': give a number of seconds greater than 0\n" + kTryHelp, 1},
        Case{"max_loss_over_100", {"--dialect=lab.xml", "--max-loss=100.5", "good.raw"}, "", "",
             "mavcheck: invalid argument '100.5' for '--max-loss': give a percentage from 0 to 100\n" + kTryHelp, 1},
        Case{"max_loss_negative", {"--dialect=lab.xml", "--max-loss=-0.1", "good.raw"}, "", "",
             "mavcheck: invalid argument '-0.1' for '--max-loss': give a percentage from 0 to 100\n" + kTryHelp, 1},
        Case{"tcp_without_host", {"--dialect=lab.xml", "tcp:5760"}, "", "",
             "mavcheck: 'tcp:5760': a TCP address needs its host: tcp:HOST:PORT\n" + kTryHelp, 1},
        Case{"udp_port_too_high", {"--dialect=lab.xml", "udp:70000"}, "", "",
             "mavcheck: 'udp:70000': the port must be a number from 0 to 65535\n" + kTryHelp, 1},
        Case{"ipv6_without_brackets", {"--dialect=lab.xml", "udp:::1:14550"}, "", "",
             "mavcheck: 'udp:::1:14550': an IPv6 address goes in brackets, as in udp:[::1]:14550\n" + kTryHelp, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A key file that others may read is used, with a warning that names it but not its content.
TEST_F(LinkCommand, KeyFileReadableByOthersIsWarnedAbout) {
    const Result r = Run({"--dialect=lab.xml", "--key-file=open.key", "--quiet", "good.raw"});
    EXPECT_EQ(r.err,
              "mavcheck: open.key: warning: the key file is readable by others (mode 0644): whoever reads it can sign "
              "frames; chmod go-rwx it\n");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out.find("0a0b0c"), std::string::npos);
}

// A capture of signed frames: two good ones, one of another link, one signed with another key,
// and one replayed (good, but its time stamp goes back on its stream).
const std::string kSignedCapture = kSignedT0 + kSignedT1 + kSignedSampleLink1 + kSignedWrongKey + kSignedReplay;

TEST_F(LinkCommand, SignaturesCheckedWithTheKey) {
    Write("signed.raw", kSignedCapture);
    const Result r = Run({"--dialect=lab.xml", "--key-file=key.hex", "signed.raw"});
    EXPECT_EQ(r.out,
              "signed.raw:0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9, signed (signature good, link 0)\n"
              "signed.raw:34: OK: v2 HEARTBEAT (0) seq 1 sys 1/1 len 9, signed (signature good, link 0)\n"
              "signed.raw:68: OK: v2 LAB_SAMPLE (200) seq 2 sys 1/1 len 19, signed (signature good, link 1)\n"
              "signed.raw:112: OK: v2 HEARTBEAT (0) seq 3 sys 2/1 len 9, signed (signature bad, link 0)\n"
              "signed.raw:146: OK: v2 HEARTBEAT (0) seq 4 sys 1/1 len 9, signed (signature good, link 0; replayed: time "
              "stamp 2024-05-01T12:00:00.000000Z not after 2024-05-01T12:00:00.000010Z, its stream's last)\n"
              // Sequence 0, 1, 2, 4 from 1/1 (3 is from 2/1): 1 lost of 5 sent.
              "signed.raw: system 1/1: 4 frames, 1 lost (20.00 %)\n"
              "signed.raw: system 2/1: 1 frame, 0 lost (0.00 %)\n"
              "signed.raw: HEARTBEAT (0): 4 frames\n"
              "signed.raw: LAB_SAMPLE (200): 1 frame\n"
              "signed.raw: signing link 0: 3 good, 1 bad, 0 not checked, 1 replay\n"
              "signed.raw: signing link 1: 1 good, 0 bad, 0 not checked, 0 replays\n"
              "signed.raw: 5 frames OK (v1 0, v2 5, signed 5), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 "
              "runs; 1 bad signature; 1 replayed signature\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit, 1) << "a bad signature fails";
}

struct SigningCase {
    const char* name;
    std::vector<std::string> args;
    std::string capture;
    std::string out;  // the lines of --quiet
    int exit;
};

void PrintTo(const SigningCase& c, std::ostream* os) { *os << c.name; }

class Signing : public LinkCommand, public ::testing::WithParamInterface<SigningCase> {};

TEST_P(Signing, DecidesTheExitStatus) {
    const SigningCase& c = GetParam();
    Write("signed.raw", c.capture);
    std::vector<std::string> args = {"--dialect=lab.xml", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("signed.raw");
    const Result r = Run(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_EQ(r.out.find(kKeyHex.substr(0, 16)), std::string::npos) << "the key is never shown";
}

const std::string kTwoGood =
    "signed.raw: system 1/1: 2 frames, 0 lost (0.00 %)\n"
    "signed.raw: HEARTBEAT (0): 2 frames\n";

INSTANTIATE_TEST_SUITE_P(
    Keys, Signing,
    ::testing::Values(
        SigningCase{"good", {"--key=" + kKeyHex}, kSignedT0 + kSignedT1,
                    kTwoGood + "signed.raw: signing link 0: 2 good, 0 bad, 0 not checked, 0 replays\n"
                               "signed.raw: 2 frames OK (v1 0, v2 2, signed 2), 0 bad CRC, 0 unknown id, 0 truncated, 0 "
                               "garbage bytes in 0 runs\n",
                    0},
        // The key's last byte differs: every signature is bad.
        SigningCase{"wrong_key", {"--key=" + kKeyHex.substr(0, 62) + "20"}, kSignedT0 + kSignedT1,
                    "signed.raw:0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9, signed (signature bad, link 0)\n"
                    "signed.raw:34: OK: v2 HEARTBEAT (0) seq 1 sys 1/1 len 9, signed (signature bad, link 0)\n" +
                        kTwoGood +
                        "signed.raw: signing link 0: 0 good, 2 bad, 0 not checked, 0 replays\n"
                        "signed.raw: 2 frames OK (v1 0, v2 2, signed 2), 0 bad CRC, 0 unknown id, 0 truncated, 0 "
                        "garbage bytes in 0 runs; 2 bad signatures\n",
                    1},
        SigningCase{"without_a_key", {}, kSignedT0 + kSignedT1,
                    kTwoGood + "signed.raw: signing link 0: 0 good, 0 bad, 2 not checked, 0 replays\n"
                               "signed.raw: 2 frames OK (v1 0, v2 2, signed 2), 0 bad CRC, 0 unknown id, 0 truncated, 0 "
                               "garbage bytes in 0 runs\n",
                    0},
        // A replay is said, and fails under --strict only.
        SigningCase{"replay", {"--key=" + kKeyHex}, kSignedT0 + kSignedT1 + kSignedReplay,
                    "signed.raw:68: OK: v2 HEARTBEAT (0) seq 4 sys 1/1 len 9, signed (signature good, link 0; replayed: "
                    "time stamp 2024-05-01T12:00:00.000000Z not after 2024-05-01T12:00:00.000010Z, its stream's last)\n"
                    "signed.raw: system 1/1: 3 frames, 2 lost (40.00 %)\n"
                    "signed.raw: HEARTBEAT (0): 3 frames\n"
                    "signed.raw: signing link 0: 3 good, 0 bad, 0 not checked, 1 replay\n"
                    "signed.raw: 3 frames OK (v1 0, v2 3, signed 3), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage "
                    "bytes in 0 runs; 1 replayed signature\n",
                    0},
        // In sequence, nothing lost: only the replay fails it, and only under --strict.
        SigningCase{"replay_in_sequence", {"--key=" + kKeyHex, "--status"}, kSignedT0 + kSignedT1 + kSignedReplayInSequence,
                    "", 0},
        SigningCase{"replay_under_strict", {"--key=" + kKeyHex, "--status", "--strict"},
                    kSignedT0 + kSignedT1 + kSignedReplayInSequence, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- streams in pcap files --------------------------------------------------------------

constexpr std::uint32_t kVehicle = 0xC0000201;  // 192.0.2.1, a simulator serving MAVLink over TCP
constexpr std::uint32_t kStation = 0xC0000202;  // 192.0.2.2, the ground station
constexpr std::uint64_t kT0 = 1714564800ULL * 1000000ULL;

std::string TcpPacket(const std::string& payload, std::uint32_t seq, std::uint8_t flags, bool fromVehicle = true,
                      std::uint32_t ack = 0) {
    const std::string tcp = fromVehicle ? Tcp(payload, seq, flags, 5760, 40000, ack) : Tcp(payload, seq, flags, 40000, 5760, ack);
    return Ethernet(IPv4(tcp, 6, false, fromVehicle ? kVehicle : kStation, fromVehicle ? kStation : kVehicle), 0x0800);
}

// A TCP stream from a simulator: frames cut across segments, a segment sent twice, a segment
// the capture missed (the station acknowledges past it), and the end.
TEST_F(LinkCommand, TcpStreamInAPcap) {
    std::string hb[5];
    for (int i = 0; i < 5; ++i) hb[i] = Heartbeat(2, static_cast<std::uint8_t>(i));
    const std::uint32_t s = 1001;  // the first byte after the SYN at 1000
    const std::string first = hb[0] + hb[1].substr(0, 10);
    const std::string second = hb[1].substr(10) + hb[2];
    Write("tcp.pcap",
          TimedPcapFile(kLinkEthernet,
                        {{kT0, TcpPacket("", 1000, 0x02)},                                   // 1: SYN
                         {kT0 + 100000, TcpPacket(first, s, 0x18)},                          // 2: 0 and half of 1
                         {kT0 + 200000, TcpPacket(first, s, 0x18)},                          // 3: sent again
                         {kT0 + 300000, TcpPacket(second, s + 31, 0x18)},                    // 4: the rest of 1, and 2
                         // 5: 3 is missing from the capture; 4 comes after it
                         {kT0 + 500000, TcpPacket(hb[4], s + 31 + 32 + 21, 0x18)},
                         {kT0 + 600000, TcpPacket("", 9, 0x10, false, s + 31 + 32 + 21 + 21)},  // 6: acknowledged
                         {kT0 + 700000, TcpPacket("", s + 105, 0x11)}}));                    // 7: FIN
    const Result r = Run({"--dialect=lab.xml", "tcp.pcap"});
    EXPECT_EQ(r.out,
              // Each frame in the packet where it starts, at its offset there (54: after the headers).
              "tcp.pcap:54: packet 2: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
              "tcp.pcap:75: packet 2: OK: v2 HEARTBEAT (0) seq 1 sys 1/1 len 9\n"
              "tcp.pcap:65: packet 4: OK: v2 HEARTBEAT (0) seq 2 sys 1/1 len 9\n"
              // Frame 4 waits while 3 is missing; the station's acknowledgement past it says it will not come.
              "tcp.pcap: packet 6: tcp 192.0.2.1:5760 -> 192.0.2.2:40000: 21 bytes of the stream missing from the capture; "
              "it goes on after them\n"
              "tcp.pcap:54: packet 5: OK: v2 HEARTBEAT (0) seq 4 sys 1/1 len 9\n"
              "tcp.pcap: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.700000Z (0.700000 s)\n"
              // Frame 3 is lost to the capture's hole: 1 of 5.
              "tcp.pcap: system 1/1: 4 frames, 1 lost (20.00 %)\n"
              "tcp.pcap: HEARTBEAT (0): 4 frames, 7.50 Hz, 2024-05-01T12:00:00.100000Z to 2024-05-01T12:00:00.500000Z\n"
              "tcp.pcap: flow tcp 192.0.2.1:5760 -> 192.0.2.2:40000: 4 frames, 1 lost (20.00 %)\n"
              "tcp.pcap: 4 frames OK (v1 0, v2 4, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 "
              "runs; 7 packets: 0 UDP datagrams, 7 TCP segments, 0 other packets skipped; 21 bytes of streams missing in 1 "
              "hole; 31 bytes sent again, taken once\n");
    EXPECT_EQ(r.exit, 0) << "losses fail only under --strict";
    EXPECT_EQ(Run({"--dialect=lab.xml", "--status", "--strict", "tcp.pcap"}).exit, 1);
}

// A transparent serial-to-UDP bridge sends what the serial link gives as it comes, cutting
// frames across datagrams; two bridges at once. --udp-stream joins each one's datagrams.
TEST_F(LinkCommand, BridgeThatCutsFramesAcrossDatagrams) {
    const std::string a = Heartbeat(2, 0) + Heartbeat(2, 1) + Heartbeat(2, 2);
    const std::string b = Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 7, 2}) +
                          Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 8, 2});
    const auto datagram = [](const std::string& payload, std::uint16_t port) {
        return Ethernet(IPv4(Udp(payload, port)), 0x0800);
    };
    Write("bridge.pcap", PcapFile(kLinkEthernet, {datagram(a.substr(0, 30), 14550), datagram(b.substr(0, 5), 14551),
                                                  datagram(a.substr(30, 20), 14550), datagram(b.substr(5), 14551),
                                                  datagram(a.substr(50), 14550)}));
    const Result joined = Run({"--dialect=lab.xml", "--udp-stream", "--quiet", "bridge.pcap"});
    EXPECT_EQ(joined.out,
              "bridge.pcap: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:04.000000Z (4.000000 s)\n"
              "bridge.pcap: system 1/1: 3 frames, 0 lost (0.00 %)\n"
              "bridge.pcap: system 2/1: 2 frames, 0 lost (0.00 %)\n"
              "bridge.pcap: HEARTBEAT (0): 3 frames, 1.00 Hz, 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:02.000000Z\n"
              // Each frame at the time of the datagram where it starts.
              "bridge.pcap: LAB_SAMPLE (200): 2 frames, 0.50 Hz, 2024-05-01T12:00:01.000000Z to 2024-05-01T12:00:03.000000Z\n"
              "bridge.pcap: flow udp 127.0.0.1:14550 -> 127.0.0.1:14550: 3 frames, 0 lost (0.00 %)\n"
              "bridge.pcap: flow udp 127.0.0.1:14551 -> 127.0.0.1:14551: 2 frames, 0 lost (0.00 %)\n"
              "bridge.pcap: 5 frames OK (v1 0, v2 5, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in "
              "0 runs; 5 packets: 5 UDP datagrams, 0 other packets skipped\n");
    EXPECT_EQ(joined.exit, 0);
    // Each datagram on its own: the frames cut across two are truncated in the one, garbage in the other.
    const Result apart = Run({"--dialect=lab.xml", "--status", "--strict", "bridge.pcap"});
    EXPECT_EQ(apart.exit, 1);
    const Result summary = Run({"--dialect=lab.xml", "--summary", "bridge.pcap"});
    EXPECT_NE(summary.out.find("bridge.pcap: 2 frames OK (v1 0, v2 2, signed 0), 0 bad CRC, 0 unknown id, "),
              std::string::npos) << summary.out;
    EXPECT_EQ(summary.out.find(" 0 truncated, 0 garbage bytes"), std::string::npos) << summary.out;
    // The summaries alone: no line for the truncated frames or the garbage.
    EXPECT_EQ(summary.out.find("truncated ("), std::string::npos) << summary.out;
    EXPECT_EQ(summary.out.find("garbage ("), std::string::npos) << summary.out;
}

// ----- known losses and rates, and what they decide ---------------------------------------

// A .tlog of a link that loses frames: HEARTBEAT at 1 Hz, seq 0, 1, 3 (2 lost), LAB_SAMPLE at
// 4 Hz from another component, seq 10..14 with 12 lost: 2 lost of 9 sent in all.
std::string LossyTlog() {
    std::string t;
    for (const auto& [micros, frame] : std::vector<std::pair<std::uint64_t, std::string>>{
             {0, Heartbeat(2, 0)},
             {250000, Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 10, 1, 2})},
             {500000, Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 11, 1, 2})},
             {1000000, Heartbeat(2, 1)},
             {1000000, Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 13, 1, 2})},
             {1250000, Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 14, 1, 2})},
             {3000000, Heartbeat(2, 3)}})
        t += TlogRecord(kT0 + micros, frame);
    return t;
}

const std::string kLossySummary =
    "lossy.tlog: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:03.000000Z (3.000000 s)\n"
    // 1 of 4 sent.
    "lossy.tlog: system 1/1: 3 frames, 1 lost (25.00 %)\n"
    // 1 of 5 sent.
    "lossy.tlog: system 1/2: 4 frames, 1 lost (20.00 %)\n"
    // 2 intervals in 3 s; 3 intervals in 1 s.
    "lossy.tlog: HEARTBEAT (0): 3 frames, 0.67 Hz, 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:03.000000Z\n"
    "lossy.tlog: LAB_SAMPLE (200): 4 frames, 3.00 Hz, 2024-05-01T12:00:00.250000Z to 2024-05-01T12:00:01.250000Z\n"
    "lossy.tlog: 7 frames OK (v1 0, v2 7, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs\n";

class Losses : public LinkCommand, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        LinkCommand::SetUp();
        Write("lossy.tlog", LossyTlog());
    }
};

// 2 lost of 9 sent: 22.2 %.
TEST_P(Losses, DecideTheExitStatusAsAsked) {
    const Case& c = GetParam();
    const Result r = Run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit, c.exit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Losses,
    ::testing::Values(
        Case{"summary_alone", {"--dialect=lab.xml", "--summary", "lossy.tlog"}, "", kLossySummary, "", 0},
        Case{"losses_fail_under_strict", {"--dialect=lab.xml", "--status", "--strict", "lossy.tlog"}, "", "", "", 1},
        Case{"within_the_loss_allowed", {"--dialect=lab.xml", "--status", "--max-loss=22.3", "lossy.tlog"}, "", "", "", 0},
        Case{"just_above_the_loss_allowed", {"--dialect=lab.xml", "--status", "--max-loss=22.2", "lossy.tlog"}, "", "",
             "", 1},
        Case{"no_loss_allowed", {"--dialect=lab.xml", "--status", "--max-loss=0", "lossy.tlog"}, "", "", "", 1},
        Case{"no_loss_allowed_none_lost", {"--dialect=lab.xml", "--status", "--max-loss=0", "good.raw"}, "", "", "", 0},
        Case{"all_allowed", {"--dialect=lab.xml", "--status", "--max-loss=100", "lossy.tlog"}, "", "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// For scripts, each summary is a record of its own with every figure.
TEST_F(LinkCommand, LinkRecordsForScripts) {
    Write("lossy.tlog", LossyTlog());
    const Result r = Run({"--dialect=lab.xml", "--summary", "--report=json", "lossy.tlog"});
    EXPECT_EQ(r.out,
              "{\"file\":\"lossy.tlog\",\"record\":\"system\",\"sysid\":1,\"compid\":1,\"frames\":3,\"lost\":1,\"repeated\":0,"
              "\"loss_percent\":25}\n"
              "{\"file\":\"lossy.tlog\",\"record\":\"system\",\"sysid\":1,\"compid\":2,\"frames\":4,\"lost\":1,\"repeated\":0,"
              "\"loss_percent\":20}\n"
              "{\"file\":\"lossy.tlog\",\"record\":\"message\",\"msgid\":0,\"name\":\"HEARTBEAT\",\"ok\":3,\"bad_crc\":0,"
              "\"unknown_id\":0,\"truncated\":0,\"first_time\":\"2024-05-01T12:00:00.000000Z\",\"last_time\":"
              "\"2024-05-01T12:00:03.000000Z\",\"rate_hz\":0.666667,\"bad_crc_no_crc_extra\":0,\"bad_crc_other_crc_extra\":0,"
              "\"bad_crc_trimmed_payload\":0,\"bad_crc_damaged\":0}\n"
              "{\"file\":\"lossy.tlog\",\"record\":\"message\",\"msgid\":200,\"name\":\"LAB_SAMPLE\",\"ok\":4,\"bad_crc\":0,"
              "\"unknown_id\":0,\"truncated\":0,\"first_time\":\"2024-05-01T12:00:00.250000Z\",\"last_time\":"
              "\"2024-05-01T12:00:01.250000Z\",\"rate_hz\":3,\"bad_crc_no_crc_extra\":0,\"bad_crc_other_crc_extra\":0,"
              "\"bad_crc_trimmed_payload\":0,\"bad_crc_damaged\":0}\n"
              "{\"file\":\"lossy.tlog\",\"record\":\"summary\",\"format\":\"tlog\",\"ok\":7,\"ok_v1\":0,\"ok_v2\":7,"
              "\"ok_signed\":0,\"bad_crc\":0,\"unknown_id\":0,\"truncated\":0,\"garbage_bytes\":0,\"garbage_runs\":0,"
              "\"interrupted\":false,\"nothing_checked\":false,\"first_time\":\"2024-05-01T12:00:00.000000Z\","
              "\"last_time\":\"2024-05-01T12:00:03.000000Z\",\"duration\":3.000000,\"lost\":2,\"repeated\":0,"
              "\"loss_percent\":22.2222}\n");
}

// ----- live links ----------------------------------------------------------------------------

using testing_support::Child;
using testing_support::Finish;
using testing_support::ReadLine;
using testing_support::ReadUntil;
using testing_support::WaitOrKill;

// mavcheck started in `folder` with `args`, its standard input a pipe (kept open), its
// standard error apart.
Child Start(const std::string& folder, const std::vector<std::string>& args) {
    testing_support::ChildOptions options;
    options.errorsToPipe = true;
    return testing_support::StartChild(MAVCHECK_PATH, folder, args, options);
}

// Datagrams to 127.0.0.1:`port`.
void SendDatagrams(std::uint16_t port, const std::vector<std::string>& datagrams) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    for (const std::string& d : datagrams)
        EXPECT_EQ(sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(d.size()));
    close(fd);
}

// "mavcheck: udp:127.0.0.1:0: listening on 127.0.0.1:PORT": the port.
std::uint16_t ListeningPort(const std::string& line) {
    const std::size_t colon = line.rfind(':');
    return static_cast<std::uint16_t>(std::stoul(line.substr(colon + 1)));
}

// A live UDP port: each datagram checked as it comes, losses counted from the sequence,
// and an interrupt (Ctrl-C) ends it with its summaries, then the program ends by it.
TEST_F(LinkCommand, LiveUdpPortUntilInterrupted) {
    Child c = Start(dir_.string(), {"--dialect=lab.xml", "udp:127.0.0.1:0"});
    const std::string listening = ReadLine(c.err);
    ASSERT_TRUE(listening.starts_with("mavcheck: 'udp:127.0.0.1:0': listening on 127.0.0.1:")) << listening;
    SendDatagrams(ListeningPort(listening), {Heartbeat(2, 0) + Heartbeat(2, 1), Heartbeat(2, 4), Damaged(Heartbeat(2, 5))});
    EXPECT_EQ(ReadLine(c.out), "'udp:127.0.0.1:0':0: packet 1: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n");
    EXPECT_EQ(ReadLine(c.out), "'udp:127.0.0.1:0':21: packet 1: OK: v2 HEARTBEAT (0) seq 1 sys 1/1 len 9\n");
    EXPECT_EQ(ReadLine(c.out), "'udp:127.0.0.1:0':0: packet 2: OK: v2 HEARTBEAT (0) seq 4 sys 1/1 len 9\n");
    EXPECT_TRUE(ReadLine(c.out).starts_with("'udp:127.0.0.1:0':0: packet 3: bad CRC: v2 HEARTBEAT (0) seq 5 "));
    kill(c.pid, SIGINT);
    const std::string summary = ReadUntil(c.out, "'udp:127.0.0.1:0': 3 frames OK");
    // Sequence 0, 1, 4 (5 damaged): 2 lost of 5 sent.
    EXPECT_NE(summary.find("'udp:127.0.0.1:0': system 1/1: 3 frames, 2 lost (40.00 %)\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("'udp:127.0.0.1:0': HEARTBEAT (0): 3 frames, "), std::string::npos) << summary;
    EXPECT_NE(summary.find("'udp:127.0.0.1:0': flow udp 127.0.0.1:"), std::string::npos) << summary;
    EXPECT_NE(summary.find("'udp:127.0.0.1:0': 3 frames OK (v1 0, v2 3, signed 0), 1 bad CRC, 0 unknown id, 0 truncated, "
                           "0 garbage bytes in 0 runs; 3 packets: 3 UDP datagrams, 0 other packets skipped; interrupted\n"),
              std::string::npos)
        << summary;
    const int status = WaitOrKill(c.pid);
    Finish(c);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

// --duration ends a live port by itself; --interval gives the summary so far meanwhile.
TEST_F(LinkCommand, LiveUdpPortForADurationWithIntervals) {
    Child c = Start(dir_.string(), {"--dialect=lab.xml", "--quiet", "--duration=3", "--interval=0.05", "udp:[::1]:0"});
    const std::string listening = ReadLine(c.err);
    if (listening.find("Cannot assign requested address") != std::string::npos ||
        listening.find("not supported") != std::string::npos) {
        kill(c.pid, SIGKILL);
        WaitOrKill(c.pid);
        Finish(c);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_TRUE(listening.starts_with("mavcheck: 'udp:[::1]:0': listening on [::1]:")) << listening;
    const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_addr = in6addr_loopback;
    to.sin6_port = htons(ListeningPort(listening));
    const std::string two = Heartbeat(2, 0) + Heartbeat(2, 1);
    ASSERT_EQ(sendto(fd, two.data(), two.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(two.size()));
    close(fd);
    // A summary so far that has them.
    std::string line;
    for (int count = 0; count < 500 && !(line = ReadLine(c.out)).empty(); ++count)
        if (line.starts_with("'udp:[::1]:0': so far: 2 frames OK")) break;
    EXPECT_TRUE(line.starts_with("'udp:[::1]:0': so far: 2 frames OK (v1 0, v2 2, signed 0)")) << line;
    // Then the end of its duration: the summaries, not interrupted, and success.
    const std::string summary = ReadUntil(c.out, "'udp:[::1]:0': 2 frames OK");
    EXPECT_NE(summary.find("'udp:[::1]:0': 2 frames OK (v1 0, v2 2, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 "
                           "garbage bytes in 0 runs; 1 packet: 1 UDP datagram, 0 other packets skipped\n"),
              std::string::npos)
        << summary;
    const int status = WaitOrKill(c.pid);
    Finish(c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A TCP server (a simulator) connected to: read as a stream to the end of the connection.
TEST_F(LinkCommand, LiveTcpServer) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), length), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    std::thread server([listener] {
        const int connection = accept(listener, nullptr, nullptr);
        const std::string frames = Heartbeat(2, 0) + Heartbeat(2, 1) + Heartbeat(2, 2);
        // Cut inside the second frame.
        EXPECT_EQ(write(connection, frames.data(), 30), 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(write(connection, frames.data() + 30, frames.size() - 30), static_cast<ssize_t>(frames.size() - 30));
        close(connection);
    });
    const std::string name = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    const Result r = Run({"--dialect=lab.xml", "--summary", name});
    server.join();
    close(listener);
    // A name holding ':' is quoted, as every name is that could be read otherwise.
    const std::string shown = "'" + name + "'";
    EXPECT_EQ(r.out, shown + ": system 1/1: 3 frames, 0 lost (0.00 %)\n" + shown + ": HEARTBEAT (0): 3 frames\n" + shown +
                         ": 3 frames OK (v1 0, v2 3, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 "
                         "runs\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit, 0);
}

TEST_F(LinkCommand, TcpServerNotThere) {
    const std::string name = "tcp:127.0.0.1:" + std::to_string(testing_support::FreeTcpPort());
    const Result r = Run({"--dialect=lab.xml", "--quiet", name});
    EXPECT_EQ(r.err, "mavcheck: '" + name + "': Connection refused\n");
    EXPECT_EQ(r.out, "'" + name + "': unreadable: Connection refused\n");
    EXPECT_EQ(r.exit, 1);
}

// A serial device (one end of a pseudo-terminal pair): set raw at the speed asked for, read
// as it comes; the other end going away ends it.
TEST_F(LinkCommand, SerialDevice) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    Child c = Start(dir_.string(), {"--dialect=lab.xml", "--baud=115200", device});
    // A heartbeat whose payload holds bytes that a terminal not set raw would act on (CR, ^C, ^D).
    const std::string special = Build({2, kHeartbeat.id, std::string("\x0D\x03\x04\x7F\x13\x11\x0A\x1A\x00", 9),
                                       kHeartbeat.crcExtra, 1});
    // What is written before mavcheck has set the device raw would be taken as terminal input:
    // wait for that (the pair shares its settings), up to 20 s.
    for (int i = 0; i < 2000; ++i) {
        termios t{};
        if (tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string bytes = Heartbeat(2, 0) + special + Heartbeat(2, 2) + Heartbeat(2, 3);
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(ReadLine(c.out), device + ":0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n");
    EXPECT_EQ(ReadLine(c.out), device + ":21: OK: v2 HEARTBEAT (0) seq 1 sys 1/1 len 9\n");
    EXPECT_EQ(ReadLine(c.out), device + ":42: OK: v2 HEARTBEAT (0) seq 2 sys 1/1 len 9\n");
    EXPECT_EQ(ReadLine(c.out), device + ":63: OK: v2 HEARTBEAT (0) seq 3 sys 1/1 len 9\n");
    close(master);
    EXPECT_EQ(ReadUntil(c.out, device + ": 4 frames OK"),
              device + ": system 1/1: 4 frames, 0 lost (0.00 %)\n" + device + ": HEARTBEAT (0): 4 frames\n" + device +
                  ": 4 frames OK (v1 0, v2 4, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs\n");
    const int status = WaitOrKill(c.pid);
    Finish(c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The key given on the command line is out of sight of ps(1) once read.
TEST_F(LinkCommand, KeyOutOfSightOfTheProcessList) {
    Child c = Start(dir_.string(), {"--dialect=lab.xml", "--key=" + kKeyHex, "-"});
    std::string cmdline;
    // Once the program has read its options it waits for standard input.
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cmdline = testing_support::ReadFile("/proc/" + std::to_string(c.pid) + "/cmdline");
        if (cmdline.find("--key=xxxx") != std::string::npos) break;
    }
    EXPECT_EQ(cmdline.find(kKeyHex.substr(0, 8)), std::string::npos);
    EXPECT_NE(cmdline.find("--key=" + std::string(64, 'x')), std::string::npos);
    close(c.in);
    c.in = -1;
    const int status = WaitOrKill(c.pid);
    Finish(c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
