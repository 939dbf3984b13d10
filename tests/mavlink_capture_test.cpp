// Whole captures checked as crc16sum checks them: why each bad CRC failed, frames of one id
// agreeing, formats told by their content, pcap and pcapng through every link layer, files cut
// short, and the reports written from it all.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "mavlink/capture.h"
#include "mavlink/report.h"
#include "mavlink_fixture.h"

using namespace mavlink_fixture;

namespace {

const mavlink::MessageTable& LabTable() {
    static const mavlink::MessageTable table = [] {
        mavlink::MessageTable t;
        for (const Expected& e : {kHeartbeat, kLabSample, kLabLabel, kLabEmpty, kLabWide})
            t.Add({e.id, e.name, e.crcExtra, e.minLength, e.maxLength, {}});
        return t;
    }();
    return table;
}

struct Collected : mavlink::CaptureListener {
    std::vector<mavlink::Event> events;
    std::vector<mavlink::Agreement> agreements;
    std::vector<mavlink::Summary> summaries;
    void OnEvent(const mavlink::Event& e) override { events.push_back(e); }
    void OnAgreement(const mavlink::Agreement& a) override { agreements.push_back(a); }
    void OnSummary(const mavlink::Summary& s) override { summaries.push_back(s); }

    std::vector<const mavlink::FrameEvent*> Frames() const {
        std::vector<const mavlink::FrameEvent*> frames;
        for (const auto& e : events)
            if (const auto* f = std::get_if<mavlink::FrameEvent>(&e)) frames.push_back(f);
        return frames;
    }
};

// A file in memory holding `bytes`, read from its start.
int MemoryFile(const std::string& bytes) {
    const int fd = memfd_create("capture", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    lseek(fd, 0, SEEK_SET);
    return fd;
}

mavlink::Summary Check(const std::string& bytes, mavlink::CaptureListener& listener,
                       const mavlink::MessageTable& table = LabTable(), mavlink::CheckOptions options = {}) {
    const int fd = MemoryFile(bytes);
    const mavlink::Summary summary = mavlink::CheckCapture(fd, table, options, listener);
    close(fd);
    return summary;
}

const std::string kHb = Heartbeat();

// The CRC that an unsigned frame built by the fixture carries, low byte first.
std::uint16_t WireCrc(const std::string& frame) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(frame[frame.size() - 2]) |
                                      static_cast<unsigned char>(frame[frame.size() - 1]) << 8);
}
const std::string kSample = Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra});

FrameParts SampleParts(std::optional<std::uint8_t> extra, std::uint8_t seq = 0, unsigned zeros = 0) {
    return {2, kLabSample.id, SamplePayload(zeros), extra, seq};
}

struct CauseCase {
    const char* name;
    std::vector<std::string> bad;  // each put between good frames
    mavlink::Cause cause;          // of every bad frame
    std::optional<std::uint8_t> otherExtra;
    unsigned zeros;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class Causes : public ::testing::TestWithParam<CauseCase> {};

// Each reason a CRC fails, found on frames built to fail for that reason.
TEST_P(Causes, AreFound) {
    const CauseCase& c = GetParam();
    std::string capture = kHb;
    for (const std::string& frame : c.bad) capture += frame + kHb;
    Collected got;
    const mavlink::Summary summary = Check(capture, got);
    EXPECT_EQ(summary.badCrc, c.bad.size());
    EXPECT_EQ(summary.ok, c.bad.size() + 1);
    std::size_t bad = 0;
    for (const auto* f : got.Frames()) {
        if (f->scanned.status != mavlink::FrameStatus::BadCrc) continue;
        ++bad;
        EXPECT_EQ(f->cause, c.cause);
        EXPECT_EQ(f->findings.otherExtra, c.otherExtra);
        EXPECT_EQ(f->findings.zerosPutBack, c.zeros);
    }
    EXPECT_EQ(bad, c.bad.size());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Causes,
    ::testing::Values(
        CauseCase{"no_crc_extra", {Build(SampleParts(std::nullopt))}, mavlink::Cause::NoCrcExtra, std::nullopt, 0},
        // Sequence 42 makes this frame also match with CRC_EXTRA 198 (found by an independent
        // search): no CRC_EXTRA is tried first, and said, without waiting for agreement.
        CauseCase{"no_crc_extra_before_another", {Build(SampleParts(std::nullopt, 42))}, mavlink::Cause::NoCrcExtra, 198, 0},
        CauseCase{"other_crc_extra_two_agree",
                  {Build(SampleParts(kLabSampleRenamedCrcExtra, 1)), Build(SampleParts(kLabSampleRenamedCrcExtra, 2))},
                  mavlink::Cause::OtherCrcExtra, kLabSampleRenamedCrcExtra, 0},
        CauseCase{"other_crc_extra_alone_is_not_enough", {Build(SampleParts(kLabSampleRenamedCrcExtra, 1))},
                  mavlink::Cause::Damaged, kLabSampleRenamedCrcExtra, 0},
        // Two frames trimmed after their CRC whose CRCs, as they are, also match CRC_EXTRA 244
        // (found by an independent search): agreeing on another CRC_EXTRA is tried first.
        CauseCase{"other_crc_extra_before_trimmed",
                  {Trimmed(Build({2, kLabSample.id, SamplePayload(3), kLabSample.crcExtra, 96, 120}), 3),
                   Trimmed(Build({2, kLabSample.id, SamplePayload(3), kLabSample.crcExtra, 111, 128}), 3)},
                  mavlink::Cause::OtherCrcExtra, 244, 3},
        CauseCase{"trimmed_after_the_crc", {Trimmed(Build(SampleParts(kLabSample.crcExtra, 0, 3)), 3)},
                  mavlink::Cause::TrimmedPayload, std::nullopt, 3},
        CauseCase{"trimmed_to_nothing",
                  {Trimmed(Build({2, kLabEmpty.id, std::string(1, '\0'), kLabEmpty.crcExtra}), 1)},
                  mavlink::Cause::TrimmedPayload, std::nullopt, 1},
        CauseCase{"damaged", {Damaged(kSample)}, mavlink::Cause::Damaged, std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Agreements, NameTheIdAndTheCrcExtra) {
    std::string capture = kHb;
    for (std::uint8_t seq = 0; seq < 3; ++seq) capture += Build(SampleParts(kLabSampleRenamedCrcExtra, seq)) + kHb;
    for (std::uint8_t seq = 0; seq < 4; ++seq) capture += Build({2, 77, "abc", 99, seq}) + kHb;
    capture += Build({2, 78, "abc", 12}) + kHb;
    Collected got;
    Check(capture, got);
    ASSERT_EQ(got.agreements.size(), 2U);
    EXPECT_EQ(got.agreements[0].id, 77U);
    EXPECT_EQ(got.agreements[0].message, nullptr);
    EXPECT_EQ(got.agreements[0].crcExtra, 99);
    EXPECT_EQ(got.agreements[0].frames, 4U);
    EXPECT_EQ(got.agreements[1].id, kLabSample.id);
    ASSERT_NE(got.agreements[1].message, nullptr);
    EXPECT_EQ(got.agreements[1].message->crcExtra, kLabSample.crcExtra);
    EXPECT_EQ(got.agreements[1].crcExtra, kLabSampleRenamedCrcExtra);
    EXPECT_EQ(got.agreements[1].frames, 3U);
    EXPECT_EQ(got.summaries.at(0).unknownId, 5U);
    EXPECT_EQ(got.summaries.at(0).ok, 9U);
}

// Good frames that nobody is to see count towards the window all the same, so that --quiet
// output is not held back longer.
TEST(Diagnosis, UnseenGoodFramesCountTowardsTheWindow) {
    const std::string bytes = Build(SampleParts(kLabSampleRenamedCrcExtra, 1));
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    mavlink::FrameEvent bad;
    bad.scanned.frame = *mavlink::ReadFrame(p, bytes.size(), mavlink::ReadFrameStart(p, bytes.size()).header);
    bad.scanned.message = LabTable().Find(kLabSample.id);
    bad.scanned.status = mavlink::FrameStatus::BadCrc;
    std::vector<mavlink::Cause> released;
    mavlink::Diagnosis diagnosis([&](const mavlink::Event& e) { released.push_back(std::get<mavlink::FrameEvent>(e).cause); },
                                 3);
    diagnosis.Add(bad);
    for (int i = 0; i < 3; ++i) diagnosis.Pass();
    EXPECT_TRUE(released.empty());
    diagnosis.Pass();
    EXPECT_EQ(released, std::vector<mavlink::Cause>{mavlink::Cause::Damaged});
}

// A frame waiting for agreement holds back what follows it, in order, for a bounded number of
// events; past that it is decided without the agreement, and a later frame still agrees with it.
TEST(Diagnosis, HoldsInOrderForABoundedWindow) {
    const auto frameEvent = [](const std::string& bytes) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const auto start = mavlink::ReadFrameStart(p, bytes.size());
        mavlink::FrameEvent e;
        e.scanned.frame = *mavlink::ReadFrame(p, bytes.size(), start.header);
        e.scanned.message = LabTable().Find(start.header.messageId);
        e.scanned.status = mavlink::CrcWithExtra(e.scanned.frame.partialCrc, e.scanned.message->crcExtra) ==
                                   e.scanned.frame.wireCrc
                               ? mavlink::FrameStatus::Ok
                               : mavlink::FrameStatus::BadCrc;
        e.scanned.offset = start.header.sequence;
        return mavlink::Event(e);
    };
    const auto disagreeing = [&](std::uint8_t seq) { return frameEvent(Build(SampleParts(kLabSampleRenamedCrcExtra, seq))); };
    const auto good = [&](std::uint8_t seq) { return frameEvent(Heartbeat(2, seq)); };

    for (const bool withinWindow : {true, false}) {
        std::vector<std::pair<std::uint64_t, mavlink::Cause>> released;
        mavlink::Diagnosis diagnosis(
            [&](const mavlink::Event& e) {
                const auto& f = std::get<mavlink::FrameEvent>(e);
                released.emplace_back(f.scanned.offset, f.cause);
            },
            3);
        // Three events after it are within the window of 3; a fourth is past it.
        diagnosis.Add(disagreeing(1));
        EXPECT_TRUE(released.empty()) << "a frame waiting for agreement is held";
        diagnosis.Add(good(2));
        diagnosis.Add(good(3));
        diagnosis.Add(good(4));
        EXPECT_TRUE(released.empty()) << "still within the window";
        if (!withinWindow) diagnosis.Add(good(5));
        diagnosis.Add(disagreeing(9));
        diagnosis.Finish();
        std::vector<std::pair<std::uint64_t, mavlink::Cause>> expected = {
            {1, withinWindow ? mavlink::Cause::OtherCrcExtra : mavlink::Cause::Damaged},
            {2, mavlink::Cause::None},
            {3, mavlink::Cause::None},
            {4, mavlink::Cause::None}};
        if (!withinWindow) expected.emplace_back(5, mavlink::Cause::None);
        expected.emplace_back(9, mavlink::Cause::OtherCrcExtra);
        EXPECT_EQ(released, expected);
        ASSERT_EQ(diagnosis.Agreements().size(), 1U);
        EXPECT_EQ(diagnosis.Agreements()[0].frames, 2U);
    }
}

struct FormatCase {
    const char* name;
    std::string head;
    mavlink::CaptureFormat format;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, AreToldByTheirContent) {
    const auto& c = GetParam();
    const std::span<const std::uint8_t> head(reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size());
    EXPECT_EQ(mavlink::DetectCaptureFormat(head, true), c.format);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, Formats,
    ::testing::Values(
        FormatCase{"raw_frames", kHb + kSample, mavlink::CaptureFormat::Raw},
        FormatCase{"raw_garbage_first", "\x01\x02\x03" + kHb, mavlink::CaptureFormat::Raw},
        FormatCase{"raw_empty", "", mavlink::CaptureFormat::Raw},
        FormatCase{"tlog", TlogRecord(kMay2024, kHb) + TlogRecord(kMay2024 + 5, kSample), mavlink::CaptureFormat::Tlog},
        FormatCase{"tlog_one_record", TlogRecord(kMay2024, kHb), mavlink::CaptureFormat::Tlog},
        FormatCase{"tlog_cut_in_its_first_frame", TlogRecord(kMay2024, kHb.substr(0, 4)), mavlink::CaptureFormat::Tlog},
        FormatCase{"stamp_from_1970_is_not_a_tlog", TlogRecord(5, kHb), mavlink::CaptureFormat::Raw},
        FormatCase{"second_record_without_a_frame", TlogRecord(kMay2024, kHb) + TlogRecord(kMay2024, "\x01\x02"),
                   mavlink::CaptureFormat::Raw},
        FormatCase{"pcap_little_endian", PcapFile(kLinkEthernet, {}), mavlink::CaptureFormat::Pcap},
        FormatCase{"pcap_big_endian", std::string("\xA1\xB2\xC3\xD4", 4), mavlink::CaptureFormat::Pcap},
        FormatCase{"pcap_nanoseconds", std::string("\x4D\x3C\xB2\xA1", 4), mavlink::CaptureFormat::Pcap},
        FormatCase{"pcapng", PcapngFile(kLinkEthernet, {}), mavlink::CaptureFormat::Pcapng}),
    [](const auto& info) { return std::string(info.param.name); });

// From a stream, the format is told as soon as the bytes so far can tell it.
TEST(Formats, AreToldAsSoonAsTheFirstBytesCan) {
    const auto detect = [](const std::string& head) {
        return mavlink::DetectCaptureFormat({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}, false);
    };
    EXPECT_EQ(detect(""), std::nullopt);
    EXPECT_EQ(detect(PcapFile(kLinkEthernet, {}).substr(0, 3)), std::nullopt);
    EXPECT_EQ(detect(PcapFile(kLinkEthernet, {}).substr(0, 4)), mavlink::CaptureFormat::Pcap);
    EXPECT_EQ(detect(kHb.substr(0, 4)), mavlink::CaptureFormat::Raw);
    EXPECT_EQ(detect(TlogRecord(kMay2024, kHb).substr(0, 8)), std::nullopt);
    EXPECT_EQ(detect(TlogRecord(kMay2024, kHb)), std::nullopt);
    EXPECT_EQ(detect(TlogRecord(kMay2024, kHb) + TlogRecord(kMay2024, kHb).substr(0, 9)), mavlink::CaptureFormat::Tlog);
}

// Each .tlog frame comes with its record's time and link number.
TEST(Tlog, TimeAndLinkOfEachRecord) {
    Collected got;
    const mavlink::Summary summary = Check(TlogRecord(kMay2024 + 5, kHb) + TlogRecord(kMay2024 + 1'000'002, kSample), got);
    EXPECT_EQ(summary.format, mavlink::CaptureFormat::Tlog);
    const auto frames = got.Frames();
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0]->scanned.offset, 8U);
    EXPECT_EQ(frames[0]->scanned.prefix, kMay2024 + 5);
    EXPECT_EQ(frames[1]->scanned.offset, 37U);
    EXPECT_EQ(mavlink::IsoTime(kMay2024 + 4), "2024-05-01T12:00:00.000004Z");
    EXPECT_EQ(mavlink::IsoTime(kMay2024 + 86'400'123'456), "2024-05-02T12:00:00.123456Z");
    EXPECT_EQ(mavlink::IsoTime(0), "1970-01-01T00:00:00.000000Z");
}

struct LinkCase {
    const char* name;
    std::uint32_t linkType;
    std::string (*wrap)(const std::string& udp);      // a UDP datagram in its packet
    std::string (*other)();                           // a packet that is not UDP
    std::size_t payloadOffset;                         // where the UDP payload starts
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

std::string Sll(std::uint16_t type, const std::string& ip) { return Big(0, 2) + Big(1, 2) + Big(6, 2) + std::string(8, '\x02') + Big(type, 2) + ip; }
std::string Sll2(std::uint16_t type, const std::string& ip) { return Big(type, 2) + Big(0, 2) + Big(1, 4) + Big(1, 2) + Byte(0) + Byte(6) + std::string(8, '\x02') + ip; }

const LinkCase kLinks[] = {
    {"ethernet_ipv4", kLinkEthernet, [](const std::string& u) { return Ethernet(IPv4(u), 0x0800); },
     [] { return Ethernet(std::string(28, '\x01'), 0x0806); }, 42},
    {"ethernet_vlan_ipv4", kLinkEthernet, [](const std::string& u) { return Ethernet(IPv4(u), 0x0800, true); },
     [] { return Ethernet(IPv4(std::string(20, '\x01'), 6), 0x0800, true); }, 46},
    {"ethernet_ipv6", kLinkEthernet, [](const std::string& u) { return Ethernet(IPv6(u), 0x86DD); },
     [] { return Ethernet(IPv4(Udp("x"), 17, true), 0x0800); }, 62},
    {"ethernet_ipv6_options", kLinkEthernet, [](const std::string& u) { return Ethernet(IPv6(u, true), 0x86DD); },
     [] { return Ethernet(IPv4(std::string(8, '\x01'), 1), 0x0800); }, 70},
    {"linux_cooked", kLinkSll, [](const std::string& u) { return Sll(0x0800, IPv4(u)); },
     [] { return Sll(0x0806, std::string(28, '\x01')); }, 44},
    {"linux_cooked_v2", kLinkSll2, [](const std::string& u) { return Sll2(0x86DD, IPv6(u)); },
     [] { return Sll2(0x0800, IPv4(std::string(20, '\x01'), 6)); }, 68},
    {"loopback_host_order", kLinkNull, [](const std::string& u) { return Little(2, 4) + IPv4(u); },
     [] { return Little(7, 4) + std::string(20, '\x01'); }, 32},
    {"loopback_network_order", kLinkLoop, [](const std::string& u) { return Big(30, 4) + IPv6(u); },
     [] { return Big(2, 4) + IPv4(std::string(20, '\x01'), 6); }, 52},
    {"raw_ip", kLinkRaw, [](const std::string& u) { return IPv4(u); }, [] {
         std::string ip = IPv6(std::string(8, '\x01'));
         ip[6] = 59;  // no next header
         return ip;
     }, 28},
};

class Links : public ::testing::TestWithParam<std::tuple<LinkCase, bool>> {};

// Through each link layer, in pcap and in pcapng: the datagrams' frames with their packet
// numbers and offsets in the packet, other packets skipped and counted, each datagram scanned
// on its own (a frame split across two is cut short in the one, garbage in the other).
TEST_P(Links, DatagramsAreScannedOnTheirOwn) {
    const auto& [link, ng] = GetParam();
    const std::vector<std::string> packets = {
        link.wrap(Udp(kHb + kSample)),
        link.other(),
        link.wrap(Udp(kHb + kSample.substr(0, 10))),
        link.wrap(Udp(kSample.substr(10) + kHb + Damaged(kSample))),
    };
    Collected got;
    const mavlink::Summary s = Check(ng ? PcapngFile(link.linkType, packets) : PcapFile(link.linkType, packets), got);
    EXPECT_EQ(s.format, ng ? mavlink::CaptureFormat::Pcapng : mavlink::CaptureFormat::Pcap);
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.packets, 4U);
    EXPECT_EQ(s.datagrams, 3U);
    EXPECT_EQ(s.skippedPackets, 1U);
    std::vector<std::string> seen;
    for (const auto& e : got.events) {
        if (const auto* f = std::get_if<mavlink::FrameEvent>(&e))
            seen.push_back(std::to_string(f->packet) + ":" + std::to_string(f->scanned.offset - link.payloadOffset) + " " +
                           std::to_string(static_cast<int>(f->scanned.status)));
        else
            seen.push_back(std::to_string(std::get<mavlink::GarbageEvent>(e).packet) + ":" +
                           std::to_string(std::get<mavlink::GarbageEvent>(e).run.offset - link.payloadOffset) + " garbage " +
                           std::to_string(std::get<mavlink::GarbageEvent>(e).run.length));
    }
    // Status 0 is OK, 1 a bad CRC, 3 truncated.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:0 0", "1:21 0", "3:0 0", "3:21 3", "4:0 garbage 21", "4:21 0", "4:42 1"}));
}

INSTANTIATE_TEST_SUITE_P(LinkTypes, Links, ::testing::Combine(::testing::ValuesIn(kLinks), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_pcapng" : "_pcap");
                         });

TEST(Pcap, UnsupportedLinkTypeIsAnError) {
    Collected got;
    const mavlink::Summary s = Check(PcapFile(105, {std::string(40, '\x01')}), got);
    EXPECT_EQ(s.error, "link-layer type 105 (IEEE802_11) is not supported (only Ethernet, Linux cooked capture, loopback and raw IP)");
    EXPECT_FALSE(s.intact());
}

// A record cut short: the packets before it are checked, and the error says where it stopped.
TEST(Pcap, CutRecordIsAnErrorAfterWhatWasRead) {
    const std::string packet = Ethernet(IPv4(Udp(kHb)), 0x0800);
    std::string file = PcapFile(kLinkEthernet, {packet, packet, packet});
    file.resize(file.size() - 30);
    Collected got;
    const mavlink::Summary s = Check(file, got);
    EXPECT_EQ(s.ok, 2U);
    EXPECT_EQ(s.packets, 2U);
    EXPECT_EQ(s.error, "after packet 2: truncated dump file; tried to read 63 captured bytes, only got 33");
    EXPECT_FALSE(s.intact());
    ASSERT_EQ(got.summaries.size(), 1U);
}

TEST(Pcap, HeaderCutShortIsAnError) {
    Collected got;
    const mavlink::Summary s = Check(PcapFile(kLinkEthernet, {}).substr(0, 10), got);
    // libpcap's own words, which count the bytes after the 4 it has already taken.
    EXPECT_EQ(s.error, "truncated dump file; tried to read 24 file header bytes, only got 6");
}

TEST(Raw, CaptureOfZerosIsOneGarbageRun) {
    Collected got;
    const mavlink::Summary s = Check(std::string(std::size_t{3} << 20, '\0'), got);
    EXPECT_EQ(s.garbageBytes, std::uint64_t{3} << 20);
    EXPECT_EQ(s.garbageRuns, 1U);
    EXPECT_EQ(s.ok, 0U);
    EXPECT_TRUE(s.intact());
}

// --format is taken as given: a .tlog read as a raw capture shows its time stamps as garbage.
TEST(Raw, FormatGivenOverridesTheContent) {
    const std::string tlog = TlogRecord(kMay2024, kHb) + TlogRecord(kMay2024 + 4, kSample) + TlogRecord(kMay2024 + 8, kHb);
    Collected asTlog, asRaw;
    EXPECT_EQ(Check(tlog, asTlog).garbageBytes, 0U);
    mavlink::CheckOptions raw;
    raw.format = mavlink::CaptureFormat::Raw;
    const mavlink::Summary s = Check(tlog, asRaw, LabTable(), raw);
    EXPECT_EQ(s.format, mavlink::CaptureFormat::Raw);
    EXPECT_EQ(s.ok, 3U);
    EXPECT_EQ(s.garbageBytes, 24U);
    EXPECT_EQ(s.garbageRuns, 3U);
}

// The report of a .tlog holding one of each event, in each style.
class Reports : public ::testing::Test {
protected:
    std::string Write(mavlink::ReportStyle style, mavlink::ReportDetail detail) {
        const std::string capture = TlogRecord(kMay2024 + 5, kHb) +
                                    TlogRecord(kMay2024 + 8, Build(SampleParts(kLabSampleRenamedCrcExtra, 1))) +
                                    TlogRecord(kMay2024 + 12, Build({2, 77, "abc", 99, 2})) +
                                    TlogRecord(kMay2024 + 16, Build(SampleParts(kLabSampleRenamedCrcExtra, 3))) +
                                    TlogRecord(kMay2024 + 20, Build(SampleParts(std::nullopt, 4))) +
                                    TlogRecord(kMay2024 + 24, Damaged(kHb)) + TlogRecord(kMay2024 + 28, kHb) + "\x01\x02\x03" +
                                    TlogRecord(kMay2024 + 32, kHb) + TlogRecord(kMay2024 + 36, kSample.substr(0, 12));
        std::string out;
        mavlink::Report report(style, detail, "cap 1.tlog", "'cap 1.tlog'", [&](std::string_view line) { out += line; });
        Check(capture, report);
        return out;
    }
};

// CRC values from an independent computation over the same bytes.
TEST_F(Reports, TextForPeople) {
    EXPECT_EQ(Write(mavlink::ReportStyle::Text, mavlink::ReportDetail::Everything),
              "'cap 1.tlog':8: 2024-05-01T12:00:00.000004Z link 1: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
              "'cap 1.tlog':37: 2024-05-01T12:00:00.000008Z link 0: bad CRC: v2 LAB_SAMPLE (200) seq 1 sys 1/1 len 19: "
              "wire 0xA220, expected 0x539F; would match with CRC_EXTRA 227; table: 117 (sender and table disagree on the definition)\n"
              "'cap 1.tlog':76: 2024-05-01T12:00:00.000012Z link 0: unknown id: v2 id 77 seq 2 sys 1/1 len 3\n"
              "'cap 1.tlog':99: 2024-05-01T12:00:00.000016Z link 0: bad CRC: v2 LAB_SAMPLE (200) seq 3 sys 1/1 len 19: "
              "wire 0x3091, expected 0xC12E; would match with CRC_EXTRA 227; table: 117 (sender and table disagree on the definition)\n"
              "'cap 1.tlog':138: 2024-05-01T12:00:00.000020Z link 0: bad CRC: v2 LAB_SAMPLE (200) seq 4 sys 1/1 len 19: "
              "wire 0x07A3, expected 0xB3BC; matches with no CRC_EXTRA (the sender leaves it out)\n"
              "'cap 1.tlog':177: 2024-05-01T12:00:00.000024Z link 0: bad CRC: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9: "
              "wire 0x34CD, expected 0x8451; damaged in transit\n"
              "'cap 1.tlog':206: 2024-05-01T12:00:00.000028Z link 0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
              "'cap 1.tlog':227: garbage (3 bytes)\n"
              "'cap 1.tlog':238: 2024-05-01T12:00:00.000032Z link 0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
              "'cap 1.tlog':267: 2024-05-01T12:00:00.000036Z link 0: truncated (needs 31, has 12): v2 LAB_SAMPLE (200) seq 0 sys 1/1 len 19\n"
              "'cap 1.tlog': LAB_SAMPLE (200): 2 bad frames would match with CRC_EXTRA 227; table: 117 (sender and table disagree on the definition)\n"
              "'cap 1.tlog': 3 frames OK (v1 0, v2 3, signed 0), 4 bad CRC, 1 unknown id, 1 truncated, 3 garbage bytes in 1 run\n");
}

TEST_F(Reports, QuietLeavesOutGoodFramesAndStatusEverything) {
    const std::string quiet = Write(mavlink::ReportStyle::Text, mavlink::ReportDetail::Problems);
    EXPECT_EQ(quiet.find(": OK: "), std::string::npos);
    EXPECT_NE(quiet.find("unknown id"), std::string::npos);
    EXPECT_NE(quiet.find("4 bad CRC"), std::string::npos);
    EXPECT_EQ(Write(mavlink::ReportStyle::Text, mavlink::ReportDetail::Nothing), "");
    // Also when a good frame is handed to the report directly.
    std::string out;
    mavlink::Report report(mavlink::ReportStyle::Text, mavlink::ReportDetail::Problems, "x", "x",
                           [&](std::string_view line) { out += line; });
    mavlink::FrameEvent good;
    good.scanned.status = mavlink::FrameStatus::Ok;
    report.OnEvent(good);
    EXPECT_EQ(out, "");
}

TEST_F(Reports, TsvHasEveryFieldInItsColumn) {
    const std::string tsv = mavlink::Report::TsvHeader() + Write(mavlink::ReportStyle::Tsv, mavlink::ReportDetail::Everything);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t start = 0; start < tsv.size();) {
        const std::size_t end = tsv.find('\n', start);
        std::vector<std::string> cells;
        for (std::size_t c = start;;) {
            const std::size_t tab = tsv.find('\t', c);
            if (tab == std::string::npos || tab > end) {
                cells.push_back(tsv.substr(c, end - c));
                break;
            }
            cells.push_back(tsv.substr(c, tab - c));
            c = tab + 1;
        }
        rows.push_back(cells);
        start = end + 1;
    }
    ASSERT_EQ(rows.size(), 13U);
    const auto& header = rows[0];
    for (const auto& row : rows) EXPECT_EQ(row.size(), header.size());
    const auto cell = [&](std::size_t row, const std::string& column) {
        return rows[row][std::find(header.begin(), header.end(), column) - header.begin()];
    };
    EXPECT_EQ(cell(1, "record"), "frame");
    EXPECT_EQ(cell(1, "status"), "ok");
    EXPECT_EQ(cell(1, "time"), "2024-05-01T12:00:00.000004Z");
    EXPECT_EQ(cell(1, "link"), "1");
    EXPECT_EQ(cell(1, "packet"), "");
    EXPECT_EQ(cell(2, "cause"), "other_crc_extra");
    EXPECT_EQ(cell(2, "other_crc_extra"), "227");
    EXPECT_EQ(cell(2, "crc_extra"), "117");
    EXPECT_EQ(cell(2, "wire_crc"), std::to_string(0xA220));
    EXPECT_EQ(cell(2, "expected_crc"), std::to_string(0x539F));
    EXPECT_EQ(cell(5, "cause"), "no_crc_extra");
    EXPECT_EQ(cell(6, "cause"), "damaged");
    EXPECT_EQ(cell(8, "record"), "garbage");
    EXPECT_EQ(cell(8, "bytes"), "3");
    EXPECT_EQ(cell(10, "needs"), "31");
    EXPECT_EQ(cell(10, "has"), "12");
    EXPECT_EQ(cell(11, "record"), "note");
    EXPECT_EQ(cell(11, "frames"), "2");
    EXPECT_EQ(cell(12, "record"), "summary");
    EXPECT_EQ(cell(12, "format"), "tlog");
    EXPECT_EQ(cell(12, "bad_crc"), "4");
    // The name as it is, not as text lines quote it.
    EXPECT_EQ(cell(12, "file"), "cap 1.tlog");
}

// Each record has the fields that apply to it, and no others: no field is null.
TEST_F(Reports, JsonLinesHaveTheFieldsThatApply) {
    const std::string json = Write(mavlink::ReportStyle::Json, mavlink::ReportDetail::Problems);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < json.size();) {
        const std::size_t end = json.find('\n', at);
        lines.push_back(json.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 9U) << json;
    EXPECT_EQ(json.find("null"), std::string::npos) << json;
    // CRC values from an independent computation, as in TextForPeople.
    EXPECT_EQ(lines[0],
              "{\"file\":\"cap 1.tlog\",\"record\":\"frame\",\"offset\":37,\"time\":\"2024-05-01T12:00:00.000008Z\","
              "\"link\":0,\"status\":\"bad_crc\",\"version\":2,\"msgid\":200,\"name\":\"LAB_SAMPLE\",\"seq\":1,\"sysid\":1,"
              "\"compid\":1,\"len\":19,\"incompat_flags\":0,\"compat_flags\":0,\"signed\":false,\"wire_crc\":41504,"
              "\"expected_crc\":21407,\"crc_extra\":117,\"cause\":\"other_crc_extra\",\"other_crc_extra\":227}");
    EXPECT_EQ(lines[1],
              "{\"file\":\"cap 1.tlog\",\"record\":\"frame\",\"offset\":76,\"time\":\"2024-05-01T12:00:00.000012Z\","
              "\"link\":0,\"status\":\"unknown_id\",\"version\":2,\"msgid\":77,\"seq\":2,\"sysid\":1,\"compid\":1,"
              "\"len\":3,\"incompat_flags\":0,\"compat_flags\":0,\"signed\":false,\"wire_crc\":" +
                  std::to_string(WireCrc(Build({2, 77, "abc", 99, 2}))) + "}");
    EXPECT_EQ(lines[5], "{\"file\":\"cap 1.tlog\",\"record\":\"garbage\",\"offset\":227,\"bytes\":3}");
    EXPECT_EQ(lines[6],
              "{\"file\":\"cap 1.tlog\",\"record\":\"frame\",\"offset\":267,\"time\":\"2024-05-01T12:00:00.000036Z\","
              "\"link\":0,\"status\":\"truncated\",\"version\":2,\"msgid\":200,\"name\":\"LAB_SAMPLE\",\"seq\":0,"
              "\"sysid\":1,\"compid\":1,\"len\":19,\"incompat_flags\":0,\"compat_flags\":0,\"signed\":false,"
              "\"crc_extra\":117,\"needs\":31,\"has\":12}");
    EXPECT_EQ(lines[7],
              "{\"file\":\"cap 1.tlog\",\"record\":\"note\",\"msgid\":200,\"name\":\"LAB_SAMPLE\",\"crc_extra\":117,"
              "\"other_crc_extra\":227,\"frames\":2}");
    EXPECT_EQ(lines[8],
              "{\"file\":\"cap 1.tlog\",\"record\":\"summary\",\"format\":\"tlog\",\"ok\":3,\"ok_v1\":0,\"ok_v2\":3,"
              "\"ok_signed\":0,\"bad_crc\":4,\"unknown_id\":1,\"truncated\":1,\"garbage_bytes\":3,\"garbage_runs\":1,"
              "\"interrupted\":false}");
}

}  // namespace
