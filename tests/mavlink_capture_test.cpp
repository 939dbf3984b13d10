// Whole captures checked as crc16sum checks them: why each bad CRC failed, frames of one id
// agreeing, formats told by their content, pcap and pcapng through every link layer, files cut
// short, and the reports written from it all.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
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
        for (const Expected& e : {kHeartbeat, kLabSample, kLabLabel, kLabEmpty, kLabMany, kLabWide})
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
        // One frame alone is said to match, not to be damaged.
        CauseCase{"other_crc_extra_on_one_frame", {Build(SampleParts(kLabSampleRenamedCrcExtra, 1))},
                  mavlink::Cause::OtherCrcExtra, kLabSampleRenamedCrcExtra, 0},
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

// A bad frame's cause is decided from that frame alone, the moment it is added: a frame that
// would match another CRC_EXTRA says so whether or not another ever agrees, and frames far apart
// are told the same; agreement is concluded about the id, in the notes.
TEST(Diagnosis, EachFrameIsDecidedAloneAndAtOnce) {
    const auto frameEvent = [](const std::string& bytes) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const auto start = mavlink::ReadFrameStart(p, bytes.size());
        mavlink::FrameEvent e;
        e.scanned.frame = *mavlink::ReadFrame(p, bytes.size(), start.header);
        e.scanned.message = LabTable().Find(start.header.messageId);
        e.scanned.status = mavlink::FrameStatus::BadCrc;
        return mavlink::Event(e);
    };
    std::vector<mavlink::Cause> released;
    mavlink::Diagnosis diagnosis([&](const mavlink::Event& e) { released.push_back(std::get<mavlink::FrameEvent>(e).cause); });
    diagnosis.Add(frameEvent(Build(SampleParts(kLabSampleRenamedCrcExtra, 1))));
    EXPECT_EQ(released, std::vector<mavlink::Cause>{mavlink::Cause::OtherCrcExtra}) << "released at once, as it is";
    EXPECT_TRUE(diagnosis.Agreements().empty()) << "one frame is no agreement";
    diagnosis.Add(frameEvent(Damaged(kSample)));
    diagnosis.Add(frameEvent(Build(SampleParts(kLabSampleRenamedCrcExtra, 9))));
    EXPECT_EQ(released, (std::vector<mavlink::Cause>{mavlink::Cause::OtherCrcExtra, mavlink::Cause::Damaged,
                                                     mavlink::Cause::OtherCrcExtra}));
    ASSERT_EQ(diagnosis.Agreements().size(), 1U);
    EXPECT_EQ(diagnosis.Agreements()[0].crcExtra, kLabSampleRenamedCrcExtra);
    EXPECT_EQ(diagnosis.Agreements()[0].frames, 2U);
}

// Two frames that would match the same other CRC_EXTRA, 5000 good frames apart: each line is
// decided the same way, and the notes tell that they agree.
TEST(Diagnosis, FramesFarApartAreToldTheSame) {
    std::string capture = kHb + Build(SampleParts(kLabSampleRenamedCrcExtra, 1));
    for (int i = 0; i < 5000; ++i) capture += kHb;
    capture += Build(SampleParts(kLabSampleRenamedCrcExtra, 2)) + kHb;
    Collected got;
    const mavlink::Summary summary = Check(capture, got);
    EXPECT_EQ(summary.badCrc, 2U);
    std::vector<mavlink::Cause> causes;
    for (const auto* f : got.Frames())
        if (f->scanned.status == mavlink::FrameStatus::BadCrc) causes.push_back(f->cause);
    EXPECT_EQ(causes, (std::vector<mavlink::Cause>{mavlink::Cause::OtherCrcExtra, mavlink::Cause::OtherCrcExtra}));
    ASSERT_EQ(got.agreements.size(), 1U);
    EXPECT_EQ(got.agreements[0].crcExtra, kLabSampleRenamedCrcExtra);
    EXPECT_EQ(got.agreements[0].frames, 2U);
}

// Of unknown ids, only the first kUnknownIdsTracked are tracked for proposals, whatever the
// capture holds; the frames of the others are counted, for a note.
TEST(Diagnosis, UnknownIdsTrackedAreCapped) {
    const auto frameEvent = [](std::uint32_t id) {
        const std::string bytes = Build({2, id, "abc", 99});
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        mavlink::FrameEvent e;
        e.scanned.frame = *mavlink::ReadFrame(p, bytes.size(), mavlink::ReadFrameStart(p, bytes.size()).header);
        e.scanned.status = mavlink::FrameStatus::UnknownId;
        return mavlink::Event(e);
    };
    constexpr std::uint32_t kCap = mavlink::Diagnosis::kUnknownIdsTracked;
    for (const std::uint32_t ids : {kCap, kCap + 3}) {
        std::size_t released = 0;
        mavlink::Diagnosis diagnosis([&](const mavlink::Event&) { ++released; });
        for (int round = 0; round < 2; ++round)
            for (std::uint32_t id = 0x10000; id < 0x10000 + ids; ++id) diagnosis.Add(frameEvent(id));
        EXPECT_EQ(released, 2U * ids);
        EXPECT_EQ(diagnosis.Agreements().size(), kCap) << ids << " ids";
        EXPECT_EQ(diagnosis.untracked(), 2U * (ids - kCap)) << ids << " ids";
    }
}

// A capture of more distinct unknown ids than are tracked: a note before the summary counts the
// frames past them; one id fewer past the cap, one frame fewer.
TEST(Diagnosis, UnknownIdsPastTheCapGetANote) {
    for (const std::uint32_t past : {1U, 2U}) {
        std::string capture;
        for (std::uint32_t id = 0x10000; id < 0x10000 + mavlink::Diagnosis::kUnknownIdsTracked + past; ++id)
            capture += Build({2, id, "abc", 99});
        std::string out;
        mavlink::Report report(mavlink::ReportStyle::Text, mavlink::ReportDetail::Problems, "x", "x",
                               [&](std::string_view line) { out += line; });
        const mavlink::Summary s = Check(capture, report);
        EXPECT_EQ(s.untrackedUnknownIds, past);
        const std::string frames = past == 1 ? "1 frame" : "2 frames";
        // The note, then the link's summaries (an id each, the ids past those counted together), then the counts.
        const std::string note =
            "x: " + frames + " of unknown ids past the first 4096 not tracked (no CRC_EXTRA is proposed for them)\nx: id ";
        EXPECT_NE(out.find(note), std::string::npos) << out.substr(0, 400);
        EXPECT_NE(out.find("x: other ids (past the first 4096): " + frames + " of an unknown id\n"), std::string::npos);
        EXPECT_TRUE(out.ends_with("x: 0 frames OK (v1 0, v2 0, signed 0), 0 bad CRC, " + std::to_string(4096 + past) +
                                  " unknown id, 0 truncated, 0 garbage bytes in 0 runs; nothing checked (no frame of a "
                                  "known id)\n"))
            << out.substr(out.size() - 400);
    }
}

// A file transfer whose payloads carry a MAVLink stream: of 200 carrier frames, every tenth
// has one payload byte changed. Each of those is a bad CRC; what the payloads carry is not
// counted.
TEST(Carriers, DamagedOnesAreReportedAndWhatTheyCarryIsNot) {
    std::string capture;
    for (int i = 0; i < 200; ++i) {
        std::string payload = Heartbeat(1, static_cast<std::uint8_t>(i)) + Heartbeat(1, static_cast<std::uint8_t>(i + 1)) +
                              std::string(11, '\x41');
        std::string frame = Build({1, kLabMany.id, payload, kLabMany.crcExtra, static_cast<std::uint8_t>(i)});
        if (i % 10 == 3) frame[6 + 40] ^= 0x10;
        capture += frame;
    }
    Collected got;
    const mavlink::Summary s = Check(capture, got);
    EXPECT_EQ(s.badCrc, 20U);
    EXPECT_EQ(s.ok, 180U);
    EXPECT_EQ(s.okV1, 180U);
    EXPECT_EQ(s.garbageBytes, 0U);
    for (const auto* f : got.Frames()) EXPECT_EQ(f->scanned.frame.header.messageId, kLabMany.id) << f->scanned.offset;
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
        FormatCase{"pcapng", PcapngFile(kLinkEthernet, {}), mavlink::CaptureFormat::Pcapng},
        // A .tlog cut from a longer one starts anywhere in a record.
        FormatCase{"tlog_from_inside_a_frame", kSample.substr(7) + TlogRecord(kMay2024, kHb) + TlogRecord(kMay2024 + 5, kSample),
                   mavlink::CaptureFormat::Tlog},
        FormatCase{"tlog_from_inside_a_time_stamp",
                   Big(kMay2024, 8).substr(3) + kHb + TlogRecord(kMay2024, kSample) + TlogRecord(kMay2024 + 5, kHb),
                   mavlink::CaptureFormat::Tlog},
        FormatCase{"tlog_from_a_frame_whose_time_stamp_is_cut_off",
                   kHb + TlogRecord(kMay2024, kSample) + TlogRecord(kMay2024 + 5, kHb), mavlink::CaptureFormat::Tlog},
        // The first record boundary lies within the longest record (288 bytes) from the start.
        FormatCase{"record_boundary_at_287", std::string(287, '\x55') + TlogRecord(kMay2024, kHb) + TlogRecord(kMay2024 + 5, kHb),
                   mavlink::CaptureFormat::Tlog},
        FormatCase{"record_boundary_at_288_is_raw",
                   std::string(288, '\x55') + TlogRecord(kMay2024, kHb) + TlogRecord(kMay2024 + 5, kHb),
                   mavlink::CaptureFormat::Raw},
        // Two records in a row are at most an hour apart.
        FormatCase{"records_an_hour_apart",
                   kHb.substr(3) + TlogRecord(kMay2024, kHb) + TlogRecord(kMay2024 + 3'600'000'000, kHb),
                   mavlink::CaptureFormat::Tlog},
        FormatCase{"records_over_an_hour_apart_are_raw",
                   kHb.substr(3) + TlogRecord(kMay2024, kHb) + TlogRecord(kMay2024 + 3'600'000'001, kHb),
                   mavlink::CaptureFormat::Raw},
        FormatCase{"records_an_hour_apart_backwards",
                   TlogRecord(kMay2024 + 3'600'000'000, kHb) + TlogRecord(kMay2024, kHb), mavlink::CaptureFormat::Tlog},
        // Raw frames follow one another with no time stamp between them, whatever precedes them.
        FormatCase{"time_stamp_then_raw_frames", TlogRecord(kMay2024, kHb) + kSample + kHb + kSample + kHb,
                   mavlink::CaptureFormat::Raw},
        FormatCase{"raw_frames_after_a_plausible_time_stamp", kHb + Big(kMay2024, 8) + kHb + kHb + kSample,
                   mavlink::CaptureFormat::Raw}),
    [](const auto& info) { return std::string(info.param.name); });

// From a stream, the format is told as soon as the bytes so far can tell it.
TEST(Formats, AreToldAsSoonAsTheFirstBytesCan) {
    const auto detect = [](const std::string& head) {
        return mavlink::DetectCaptureFormat({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}, false);
    };
    EXPECT_EQ(detect(""), std::nullopt);
    EXPECT_EQ(detect(PcapFile(kLinkEthernet, {}).substr(0, 3)), std::nullopt);
    EXPECT_EQ(detect(PcapFile(kLinkEthernet, {}).substr(0, 4)), mavlink::CaptureFormat::Pcap);
    // Raw bytes are raw once no .tlog record can begin within the longest record from the start
    // (a .tlog may start anywhere in a record): a frame alone cannot tell.
    EXPECT_EQ(detect(kHb.substr(0, 4)), std::nullopt);
    std::string frames;
    while (frames.size() < mavlink::kDetectBytes) frames += kHb + kSample;
    EXPECT_EQ(detect(frames), mavlink::CaptureFormat::Raw);
    EXPECT_EQ(detect(frames.substr(0, 287)), std::nullopt);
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

// A .tlog cut from a longer one: what comes before its first whole record is not a record, and
// every record after it is read with its time.
TEST(Tlog, StartingInsideARecord) {
    Collected got;
    const std::string capture = kSample.substr(7) + TlogRecord(kMay2024 + 5, kHb) + TlogRecord(kMay2024 + 9, kSample) +
                                TlogRecord(kMay2024 + 12, kHb);
    const mavlink::Summary s = Check(capture, got);
    EXPECT_EQ(s.format, mavlink::CaptureFormat::Tlog);
    EXPECT_EQ(s.ok, 3U);
    EXPECT_EQ(s.garbageBytes, 24U);
    EXPECT_EQ(s.garbageRuns, 1U);
    const auto frames = got.Frames();
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[0]->scanned.offset, 32U);
    EXPECT_EQ(frames[0]->scanned.prefix, kMay2024 + 5);
    EXPECT_EQ(frames[1]->scanned.offset, 61U);
    EXPECT_EQ(frames[1]->scanned.prefix, kMay2024 + 9);
    EXPECT_EQ(frames[2]->scanned.prefix, kMay2024 + 12);
}

struct CutCase {
    const char* name;
    std::string last;  // what follows the last whole record
    bool truncated;    // a record cut inside its time stamp, rather than garbage
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class TlogCut : public ::testing::TestWithParam<CutCase> {};

// A .tlog that ends inside a time stamp ends in a truncated record, not in garbage; after more
// records than telling the format reads, so that its end comes in a read of its own.
TEST_P(TlogCut, InsideItsLastTimeStamp) {
    const CutCase& c = GetParam();
    std::string records;
    for (int i = 0; i < 40; ++i) records += TlogRecord(kMay2024 + 4 * i, kHb);
    ASSERT_GT(records.size(), mavlink::kDetectBytes);
    Collected got;
    const mavlink::Summary s = Check(records + c.last, got);
    EXPECT_EQ(s.format, mavlink::CaptureFormat::Tlog);
    EXPECT_EQ(s.ok, 40U);
    EXPECT_EQ(s.truncated, c.truncated ? 1U : 0U);
    EXPECT_EQ(s.garbageBytes, c.truncated ? 0U : c.last.size());
    EXPECT_EQ(s.intact(), !c.truncated);
    ASSERT_EQ(got.events.size(), 41U);
    const auto* last = std::get_if<mavlink::FrameEvent>(&got.events[40]);
    if (!c.truncated) {
        ASSERT_NE(std::get_if<mavlink::GarbageEvent>(&got.events[40]), nullptr);
        EXPECT_EQ(std::get<mavlink::GarbageEvent>(got.events[40]).run.offset, 1160U);
        return;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->scanned.status, mavlink::FrameStatus::Truncated);
    EXPECT_EQ(last->scanned.offset, 1160U);
    EXPECT_EQ(last->scanned.needs, 8U);
    EXPECT_EQ(last->scanned.has, c.last.size());
    EXPECT_FALSE(last->scanned.headerComplete);
    EXPECT_EQ(last->scanned.frame.header.version, 0) << "no frame was begun";

    std::string text;
    mavlink::Report report(mavlink::ReportStyle::Text, mavlink::ReportDetail::Problems, "cut.tlog", "cut.tlog",
                           [&](std::string_view line) { text += line; });
    report.OnEvent(got.events[40]);
    EXPECT_EQ(text, "cut.tlog:1160: truncated (needs 8, has " + std::to_string(c.last.size()) +
                        "): .tlog record cut inside its time stamp\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TlogCut,
    ::testing::Values(CutCase{"one_byte_of_it", Big(kMay2024 + 8, 8).substr(0, 1), true},
                      CutCase{"five_bytes_of_it", Big(kMay2024 + 8, 8).substr(0, 5), true},
                      CutCase{"all_but_its_last_byte", Big(kMay2024 + 8, 8).substr(0, 7), true},
                      // Bytes that no time stamp between 2000 and 2100 begins with are garbage.
                      CutCase{"bytes_that_begin_no_time_stamp", std::string("\x00\x7F\x01\x02\x03", 5), false},
                      // Eight bytes are a whole time stamp, and nothing after it: not cut inside it.
                      CutCase{"a_whole_time_stamp", Big(kMay2024 + 8, 8), false}),
    [](const auto& info) { return std::string(info.param.name); });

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

// Each event as "packet:offset in the UDP payload status", garbage as "packet:offset garbage N";
// `payloadAt` gives where the UDP payload starts in each packet.
std::vector<std::string> Seen(const Collected& got, const std::vector<std::size_t>& payloadAt) {
    std::vector<std::string> seen;
    static const char* const kStatus[] = {"ok", "bad_crc", "unknown_id", "truncated"};
    for (const auto& e : got.events) {
        if (const auto* f = std::get_if<mavlink::FrameEvent>(&e))
            seen.push_back(std::to_string(f->packet) + ":" + std::to_string(f->scanned.offset - payloadAt.at(f->packet - 1)) +
                           " " + kStatus[static_cast<int>(f->scanned.status)]);
        else
            seen.push_back(std::to_string(std::get<mavlink::GarbageEvent>(e).packet) + ":" +
                           std::to_string(std::get<mavlink::GarbageEvent>(e).run.offset -
                                          payloadAt.at(std::get<mavlink::GarbageEvent>(e).packet - 1)) +
                           " garbage " + std::to_string(std::get<mavlink::GarbageEvent>(e).run.length));
    }
    return seen;
}

// A capture taken on several interfaces at once: each packet is looked into by the link type
// of the interface it was captured on, the packets of each interleaved with the others'; a
// packet of a link type that is not looked into is skipped and counted.
TEST(Pcapng, EachPacketByItsOwnInterfacesLinkType) {
    Pcapng file;
    file.Section()
        .Interface(kLinkEthernet)
        .Interface(kLinkRaw)
        .Interface(kLinkSll2)
        .Interface(105)  // IEEE 802.11, not looked into
        .Enhanced(1, IPv4(Udp(kHb)))
        .Enhanced(0, Ethernet(IPv4(Udp(kSample)), 0x0800))
        .Enhanced(3, std::string(40, '\x01'))
        .Enhanced(2, Sll2(0x86DD, IPv6(Udp(kHb))))
        .Enhanced(1, IPv6(Udp(Damaged(kSample))))
        .Enhanced(0, Ethernet(IPv4(Udp(kHb + kSample.substr(0, 12))), 0x0800));
    Collected got;
    const mavlink::Summary s = Check(file.bytes(), got);
    EXPECT_EQ(s.format, mavlink::CaptureFormat::Pcapng);
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.packets, 6U);
    EXPECT_EQ(s.datagrams, 5U);
    EXPECT_EQ(s.skippedPackets, 1U);
    EXPECT_EQ(Seen(got, {28, 42, 0, 68, 48, 42}),
              (std::vector<std::string>{"1:0 ok", "2:0 ok", "4:0 ok", "5:0 bad_crc", "6:0 ok", "6:21 truncated"}));
}

// Sections in either byte order, each with interfaces of its own; enhanced, simple and obsolete
// packet blocks; other blocks passed over.
TEST(Pcapng, SectionsAndEveryKindOfPacketBlock) {
    Pcapng file;
    file.Section(true)
        .Interface(kLinkRaw)
        .Block(0x80000001, "a custom block")
        .Enhanced(0, IPv4(Udp(kHb)))
        .Obsolete(0, IPv4(Udp(kSample)))
        .Section(false)
        .Interface(kLinkEthernet, 50)
        .Block(4, std::string(16, '\0'))  // name resolution
        // Captured up to the interface's snapshot length of 50 bytes: 8 of the frame.
        .Simple(Ethernet(IPv4(Udp(kHb)), 0x0800))
        .Block(5, std::string(16, '\0'))  // interface statistics
        .Section(true)
        .Interface(kLinkSll, 0)
        .Simple(Sll(0x0800, IPv4(Udp(kSample))))
        // Captured up to what the block holds: 60 of its 65 bytes, 16 of the frame.
        .Simple(Sll(0x0800, IPv4(Udp(kHb))).substr(0, 60), 65);
    Collected got;
    const mavlink::Summary s = Check(file.bytes(), got);
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.packets, 5U);
    EXPECT_EQ(s.datagrams, 5U);
    EXPECT_EQ(Seen(got, {28, 28, 42, 44, 44}),
              (std::vector<std::string>{"1:0 ok", "2:0 ok", "3:0 truncated", "4:0 ok", "5:0 truncated"}));
    ASSERT_EQ(got.Frames().size(), 5U);
    EXPECT_EQ(got.Frames()[2]->scanned.has, 8U);
    EXPECT_EQ(got.Frames()[4]->scanned.has, 16U);
}

struct PcapngErrorCase {
    const char* name;
    std::string bytes;
    std::string error;
    std::uint64_t ok;  // frames found before it
};

void PrintTo(const PcapngErrorCase& c, std::ostream* os) { *os << c.name; }

class PcapngErrors : public ::testing::TestWithParam<PcapngErrorCase> {};

// A malformed file is read up to what is wrong with it, which the error names with the block's
// place; --format pcapng forced, whatever the first bytes.
TEST_P(PcapngErrors, StopTheReadingThere) {
    const PcapngErrorCase& c = GetParam();
    mavlink::CheckOptions options;
    options.format = mavlink::CaptureFormat::Pcapng;
    Collected got;
    const mavlink::Summary s = Check(c.bytes, got, LabTable(), options);
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.ok, c.ok);
    EXPECT_FALSE(s.intact());
    EXPECT_EQ(got.summaries.size(), 1U);
}

// A section header and an Ethernet interface: 48 bytes. A heartbeat in a packet: 96 bytes.
Pcapng Started() {
    Pcapng file;
    file.Section().Interface(kLinkEthernet);
    return file;
}
const std::string kHbPacket = Ethernet(IPv4(Udp(kHb)), 0x0800);

// A block of `total` bytes as its start and end say, of a type that is passed over.
std::string BlockOfLength(std::uint32_t total, std::uint32_t closing) {
    return Little(0x80000001, 4) + Little(total, 4) + std::string(total - 12, '\0') + Little(closing, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, PcapngErrors,
    ::testing::Values(
        PcapngErrorCase{"empty", "", "block at byte 0: no section header block: not pcapng", 0},
        PcapngErrorCase{"no_section_header_first", Pcapng().Interface(kLinkEthernet).bytes(),
                        "block at byte 0: no section header block: not pcapng", 0},
        PcapngErrorCase{"byte_order_magic_wrong", Little(0x0A0D0D0A, 4) + Little(28, 4) + Little(0x1A2B3C4E, 4) + std::string(16, '\0'),
                        "block at byte 0: a section header block without pcapng's byte-order magic", 0},
        PcapngErrorCase{"version_2", Pcapng().Block(0x0A0D0D0A, Little(0x1A2B3C4D, 4) + Little(2, 2) + Little(0, 2) + Little(0, 8)).bytes(),
                        "block at byte 0: pcapng version 2.0, which is not read (only 1)", 0},
        PcapngErrorCase{"length_not_a_multiple_of_4", Started().Enhanced(0, kHbPacket).bytes() + BlockOfLength(30, 30),
                        "block at byte 144: a block length of 30 bytes, which no block has", 1},
        PcapngErrorCase{"length_under_12", Started().bytes() + Little(0x80000001, 4) + Little(8, 4),
                        "block at byte 48: a block length of 8 bytes, which no block has", 0},
        PcapngErrorCase{"section_header_under_28", Little(0x0A0D0D0A, 4) + Little(24, 4) + Little(0x1A2B3C4D, 4) + std::string(12, '\0'),
                        "block at byte 0: a block length of 24 bytes, which no block has", 0},
        // Longer than 16 MiB: an error before anything is read, or allocated, for it.
        PcapngErrorCase{"length_over_16_MiB", Started().Enhanced(0, kHbPacket).bytes() + Little(6, 4) + Little((16 << 20) + 4, 4),
                        "block at byte 144: a block length of 16777220 bytes, longer than the 16 MiB read at most", 1},
        PcapngErrorCase{"length_at_its_end_differs", Started().Enhanced(0, kHbPacket).bytes() + BlockOfLength(32, 36),
                        "block at byte 144: a block length of 32 bytes at its start and 36 at its end", 1},
        PcapngErrorCase{"cut_short", Started().Enhanced(0, kHbPacket).Enhanced(0, kHbPacket).bytes().substr(0, 144 + 50),
                        "block at byte 144: cut short (needs 96 bytes, has 50)", 1},
        PcapngErrorCase{"cut_inside_a_passed_over_block", Started().bytes() + BlockOfLength(64, 64).substr(0, 40),
                        "block at byte 48: cut short (needs 64 bytes, has 40)", 0},
        PcapngErrorCase{"cut_inside_a_block_header", Started().bytes() + Little(6, 4) + Little(96, 2),
                        "block at byte 48: cut short (needs 12 bytes, has 6)", 0},
        PcapngErrorCase{"interface_not_described", Started().Enhanced(0, kHbPacket).Enhanced(1, kHbPacket).bytes(),
                        "block at byte 144: a packet of interface 1, which its section has not described", 1},
        // A new section describes its interfaces anew.
        PcapngErrorCase{"interface_of_an_earlier_section", Started().Section().Enhanced(0, kHbPacket).bytes(),
                        "block at byte 76: a packet of interface 0, which its section has not described", 0},
        PcapngErrorCase{"simple_packet_without_an_interface", Pcapng().Section().Simple(kHbPacket).bytes(),
                        "block at byte 28: a packet of interface 0, which its section has not described", 0},
        PcapngErrorCase{"captured_length_past_the_block",
                        Started().Block(6, Little(0, 4) + Little(0, 8) + Little(100, 4) + Little(100, 4) + kHbPacket).bytes(),
                        "block at byte 48: a packet of 100 bytes in a block with room for 64", 0},
        PcapngErrorCase{"enhanced_packet_block_too_short", Started().Block(6, Little(0, 4) + Little(0, 8)).bytes(),
                        "block at byte 48: an enhanced packet block too short for one", 0},
        PcapngErrorCase{"interface_description_too_short", Pcapng().Section().Block(1, Little(1, 4)).bytes(),
                        "block at byte 28: an interface description block too short for one", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A block of exactly 16 MiB is read (passed over); one of 16 MiB and 4 bytes is refused.
TEST(Pcapng, BlockOfSixteenMebibytesIsRead) {
    Collected got;
    const mavlink::Summary s = Check(Started().bytes() + BlockOfLength(16 << 20, 16 << 20) + Started().Enhanced(0, kHbPacket).bytes().substr(48), got);
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.ok, 1U);
    EXPECT_EQ(s.packets, 1U);
}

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
              "wire 0xA220, expected 0x539F; would match with CRC_EXTRA 227; table: 117; one frame, not confirmed\n"
              "'cap 1.tlog':76: 2024-05-01T12:00:00.000012Z link 0: unknown id: v2 id 77 seq 2 sys 1/1 len 3\n"
              "'cap 1.tlog':99: 2024-05-01T12:00:00.000016Z link 0: bad CRC: v2 LAB_SAMPLE (200) seq 3 sys 1/1 len 19: "
              "wire 0x3091, expected 0xC12E; would match with CRC_EXTRA 227; table: 117; one frame, not confirmed\n"
              "'cap 1.tlog':138: 2024-05-01T12:00:00.000020Z link 0: bad CRC: v2 LAB_SAMPLE (200) seq 4 sys 1/1 len 19: "
              "wire 0x07A3, expected 0xB3BC; matches with no CRC_EXTRA (the sender leaves it out)\n"
              "'cap 1.tlog':177: 2024-05-01T12:00:00.000024Z link 0: bad CRC: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9: "
              "wire 0x34CD, expected 0x8451; damaged in transit\n"
              "'cap 1.tlog':206: 2024-05-01T12:00:00.000028Z link 0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
              "'cap 1.tlog':227: garbage (3 bytes)\n"
              "'cap 1.tlog':238: 2024-05-01T12:00:00.000032Z link 0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
              "'cap 1.tlog':267: 2024-05-01T12:00:00.000036Z link 0: truncated (needs 31, has 12): v2 LAB_SAMPLE (200) seq 0 sys 1/1 len 19\n"
              "'cap 1.tlog': LAB_SAMPLE (200): 2 bad frames would match with CRC_EXTRA 227; table: 117 (sender and table disagree on the definition)\n"
              // The link: good frames at +4 (the link number masked off), +28 and +32 µs, all HEARTBEAT
              // seq 0, the same frame thrice: 2 repeats; 2 intervals in 28 µs, 71428.57 a second.
              "'cap 1.tlog': from 2024-05-01T12:00:00.000004Z to 2024-05-01T12:00:00.000032Z (0.000028 s)\n"
              "'cap 1.tlog': system 1/1: 3 frames, 0 lost (0.00 %), 2 repeated\n"
              "'cap 1.tlog': HEARTBEAT (0): 3 frames, 71428.57 Hz, 2024-05-01T12:00:00.000004Z to 2024-05-01T12:00:00.000032Z, "
              "1 bad CRC (1 damaged in transit)\n"
              "'cap 1.tlog': id 77: 1 frame of an unknown id\n"
              "'cap 1.tlog': LAB_SAMPLE (200): 0 frames, 3 bad CRC (1 no CRC_EXTRA, 2 other CRC_EXTRA), 1 truncated\n"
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
    // The header, 10 events, a note, the link's system and 3 messages, the summary.
    ASSERT_EQ(rows.size(), 17U);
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
    EXPECT_EQ(cell(12, "record"), "system");
    EXPECT_EQ(cell(12, "repeated"), "2");
    EXPECT_EQ(cell(13, "record"), "message");
    EXPECT_EQ(cell(13, "msgid"), "0");
    EXPECT_EQ(cell(13, "rate_hz"), "71428.6");
    EXPECT_EQ(cell(13, "bad_crc_damaged"), "1");
    EXPECT_EQ(cell(14, "msgid"), "77");
    EXPECT_EQ(cell(14, "unknown_id"), "1");
    EXPECT_EQ(cell(15, "msgid"), "200");
    EXPECT_EQ(cell(15, "bad_crc_other_crc_extra"), "2");
    EXPECT_EQ(cell(15, "bad_crc_no_crc_extra"), "1");
    EXPECT_EQ(cell(15, "truncated"), "1");
    EXPECT_EQ(cell(16, "record"), "summary");
    EXPECT_EQ(cell(16, "format"), "tlog");
    EXPECT_EQ(cell(16, "bad_crc"), "4");
    EXPECT_EQ(cell(16, "duration"), "0.000028");
    // The name as it is, not as text lines quote it.
    EXPECT_EQ(cell(16, "file"), "cap 1.tlog");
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
    ASSERT_EQ(lines.size(), 13U) << json;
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
              "{\"file\":\"cap 1.tlog\",\"record\":\"system\",\"sysid\":1,\"compid\":1,\"frames\":3,\"lost\":0,"
              "\"repeated\":2,\"loss_percent\":0}");
    EXPECT_EQ(lines[12],
              "{\"file\":\"cap 1.tlog\",\"record\":\"summary\",\"format\":\"tlog\",\"ok\":3,\"ok_v1\":0,\"ok_v2\":3,"
              "\"ok_signed\":0,\"bad_crc\":4,\"unknown_id\":1,\"truncated\":1,\"garbage_bytes\":3,\"garbage_runs\":1,"
              "\"interrupted\":false,\"nothing_checked\":false,\"first_time\":\"2024-05-01T12:00:00.000004Z\",\"last_time\":"
              "\"2024-05-01T12:00:00.000032Z\",\"duration\":0.000028,\"lost\":0,\"repeated\":2,\"loss_percent\":0}");
}

// A TSV row with these cells under their columns, the others empty.
std::string TsvRow(const std::map<std::string, std::string>& cells) {
    const std::string header = mavlink::Report::TsvHeader();
    std::string row;
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t end = header.find_first_of("\t\n", at);
        const auto cell = cells.find(header.substr(at, end - at));
        if (cell != cells.end()) row += cell->second;
        row += header[end];
        at = end + 1;
    }
    return row;
}

struct NameCase {
    const char* name;
    std::string bytes;  // the capture's name
    std::string json;   // as a JSON string holds it, quotes left out
    std::string tsv;    // as a TSV cell holds it
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ReportNames : public ::testing::TestWithParam<NameCase> {};

// Scripts get the name as it is: JSON escapes what a JSON string cannot hold, with each byte that
// is not part of valid UTF-8 as \uDCXX; TSV escapes backslash, tab, line feed and carriage return
// as coreutils escapes names in check lines (and tab); neither quotes it as text lines do.
TEST_P(ReportNames, AreTheNamesAsTheyAre) {
    const NameCase& c = GetParam();
    std::string json, tsv;
    mavlink::Report(mavlink::ReportStyle::Json, mavlink::ReportDetail::Everything, c.bytes, "'shown'",
                    [&](std::string_view line) { json += line; })
        .OnEvent(mavlink::GarbageEvent{{5, 1}, 0});
    mavlink::Report(mavlink::ReportStyle::Tsv, mavlink::ReportDetail::Everything, c.bytes, "'shown'",
                    [&](std::string_view line) { tsv += line; })
        .OnEvent(mavlink::GarbageEvent{{5, 1}, 0});
    EXPECT_EQ(json, "{\"file\":\"" + c.json + "\",\"record\":\"garbage\",\"offset\":5,\"bytes\":1}\n");
    EXPECT_EQ(tsv, TsvRow({{"file", c.tsv}, {"record", "garbage"}, {"offset", "5"}, {"bytes", "1"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReportNames,
    ::testing::Values(
        NameCase{"plain", "capture.raw", "capture.raw", "capture.raw"},
        NameCase{"spaces_and_quotes", "my 'cap' \"1\".raw", "my 'cap' \\\"1\\\".raw", "my 'cap' \"1\".raw"},
        NameCase{"backslash", "a\\b", "a\\\\b", "a\\\\b"},
        NameCase{"line_feed", "a\nb", "a\\nb", "a\\nb"},
        NameCase{"carriage_return", "a\rb", "a\\rb", "a\\rb"},
        NameCase{"tab", "a\tb", "a\\tb", "a\\tb"},
        NameCase{"escape_sequence", "\x1B[31mred", "\\u001B[31mred", "\x1B[31mred"},
        NameCase{"delete", "a\x7F", "a\x7F", "a\x7F"},
        NameCase{"utf8", "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x9B\xA9", "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x9B\xA9",
                 "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x9B\xA9"},
        NameCase{"latin1_byte", "caf\xE9.raw", "caf\\uDCE9.raw", "caf\xE9.raw"},
        NameCase{"utf8_cut_short", "\xE6\x97", "\\uDCE6\\uDC97", "\xE6\x97"},
        NameCase{"stray_continuation_byte", "\x80", "\\uDC80", "\x80"},
        NameCase{"overlong_slash", "\xC0\xAF", "\\uDCC0\\uDCAF", "\xC0\xAF"},
        NameCase{"overlong_three_bytes", "\xE0\x80\xAF", "\\uDCE0\\uDC80\\uDCAF", "\xE0\x80\xAF"},
        NameCase{"overlong_four_bytes", "\xF0\x8F\xBF\xBF", "\\uDCF0\\uDC8F\\uDCBF\\uDCBF", "\xF0\x8F\xBF\xBF"},
        NameCase{"surrogate", "\xED\xA0\x80", "\\uDCED\\uDCA0\\uDC80", "\xED\xA0\x80"},
        NameCase{"last_before_surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        NameCase{"past_unicode", "\xF4\x90\x80\x80", "\\uDCF4\\uDC90\\uDC80\\uDC80", "\xF4\x90\x80\x80"},
        NameCase{"last_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        NameCase{"every_special_at_once", std::string("'a\"\\\n\t\r\xFF\0z", 10), "'a\\\"\\\\\\n\\t\\r\\uDCFF\\u0000z",
                 std::string("'a\"\\\\\\n\\t\\r\xFF\0z", 14)}),
    [](const auto& info) { return std::string(info.param.name); });

// The total over several captures adds up their summaries; a capture that could not be opened
// has a summary of its own, with why, and counts among the unreadable ones.
TEST(ReportTotal, AddsUpTheSummariesInEveryStyle) {
    mavlink::Summary tlog;
    tlog.format = mavlink::CaptureFormat::Tlog;
    tlog.ok = 5, tlog.okV1 = 1, tlog.okV2 = 4, tlog.okSigned = 2, tlog.badCrc = 1, tlog.unknownId = 3, tlog.truncated = 1;
    tlog.garbageBytes = 10, tlog.garbageRuns = 2;
    mavlink::Summary pcap;
    pcap.format = mavlink::CaptureFormat::Pcapng;
    pcap.ok = 2, pcap.okV2 = 2, pcap.garbageBytes = 1, pcap.garbageRuns = 1, pcap.packets = 7, pcap.datagrams = 3,
    pcap.skippedPackets = 4;
    pcap.error = "block at byte 9: cut short (needs 12 bytes, has 3)";
    mavlink::Total total;
    total.Add(tlog);
    total.AddUnopened();
    total.Add(pcap);
    const auto write = [&total](mavlink::ReportStyle style) {
        std::string out;
        mavlink::Report::WriteTotal(style, mavlink::ReportDetail::Problems, total,
                                    [&](std::string_view line) { out += line; });
        return out;
    };
    EXPECT_EQ(write(mavlink::ReportStyle::Text),
              "total: 3 captures (2 unreadable): 7 frames OK (v1 1, v2 6, signed 2), 1 bad CRC, 3 unknown id, 1 truncated, "
              "11 garbage bytes in 3 runs; 7 packets: 3 UDP datagrams, 4 other packets skipped\n");
    EXPECT_EQ(write(mavlink::ReportStyle::Json),
              "{\"record\":\"total\",\"ok\":7,\"ok_v1\":1,\"ok_v2\":6,\"ok_signed\":2,\"bad_crc\":1,\"unknown_id\":3,"
              "\"truncated\":1,\"garbage_bytes\":11,\"garbage_runs\":3,\"packets\":7,\"datagrams\":3,\"skipped_packets\":4,"
              "\"interrupted\":false,\"captures\":3,\"unreadable\":2,\"lost\":0,\"repeated\":0,\"loss_percent\":0,"
              "\"tcp_segments\":0,\"signatures_good\":0,\"signatures_bad\":0,\"signatures_unchecked\":0,\"replays\":0}\n");
    const std::string tsv = write(mavlink::ReportStyle::Tsv);
    EXPECT_TRUE(tsv.starts_with("\ttotal\t")) << tsv;
    EXPECT_NE(tsv.find("\t7\t1\t6\t2\t1\t3\t1\t11\t3\t7\t3\t4\t\tfalse\t\t3\t2\t"), std::string::npos) << tsv;
    EXPECT_EQ(write(mavlink::ReportStyle::Text).find("; interrupted"), std::string::npos);
    mavlink::Summary stopped;
    stopped.interrupted = true;
    total.Add(stopped);
    EXPECT_TRUE(write(mavlink::ReportStyle::Text).ends_with(" 4 other packets skipped; interrupted\n"));

    std::string unopened;
    mavlink::Report report(mavlink::ReportStyle::Json, mavlink::ReportDetail::Problems, "gone.raw", "gone.raw",
                           [&](std::string_view line) { unopened += line; });
    report.OnUnopened("No such file or directory");
    EXPECT_EQ(unopened, "{\"file\":\"gone.raw\",\"record\":\"summary\",\"error\":\"No such file or directory\"}\n");
    std::string none;
    mavlink::Report::WriteTotal(mavlink::ReportStyle::Text, mavlink::ReportDetail::Nothing, total,
                                [&](std::string_view line) { none += line; });
    EXPECT_EQ(none, "");
}

// A frame whose CRC checks is good whatever its length, with a note when its definition does not
// allow that length: for v1 outside [min_len, max_len] (14..19 for LAB_SAMPLE), for v2 over max_len.
struct LengthCase {
    const char* name;
    int version;
    unsigned length;
    std::string note;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class LengthNotes : public ::testing::TestWithParam<LengthCase> {};

TEST_P(LengthNotes, AreOnTheLinesOfGoodFrames) {
    const LengthCase& c = GetParam();
    const std::string payload = (SamplePayload() + "xyz").substr(0, c.length);
    std::string out;
    mavlink::Report report(mavlink::ReportStyle::Text, mavlink::ReportDetail::Everything, "x", "x",
                           [&](std::string_view line) { out += line; });
    const mavlink::Summary s = Check(Build({c.version, kLabSample.id, payload, kLabSample.crcExtra}) + kHb, report);
    EXPECT_EQ(s.ok, 2U);
    EXPECT_EQ(out.substr(0, out.find('\n')), "x:0: OK: v" + std::to_string(c.version) + " LAB_SAMPLE (200) seq 0 sys 1/1 len " +
                                                 std::to_string(c.length) + c.note);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LengthNotes,
    ::testing::Values(LengthCase{"v1_below_min", 1, 13, "; len outside 14..19, the lengths its definition allows"},
                      LengthCase{"v1_min", 1, 14, ""}, LengthCase{"v1_max", 1, 19, ""},
                      LengthCase{"v1_above_max", 1, 20, "; len outside 14..19, the lengths its definition allows"},
                      LengthCase{"v2_below_min", 2, 3, ""}, LengthCase{"v2_max", 2, 19, ""},
                      LengthCase{"v2_above_max", 2, 20, "; len over 19, the longest its definition allows"}),
    [](const auto& info) { return std::string(info.param.name); });

// Never a silent all-clear: a capture in which no frame's CRC could be checked says so in its
// summary; one frame checked, good or bad, is enough.
struct NothingCase {
    const char* name;
    std::string capture;
    bool checkedNothing;
    std::string ending;  // of the summary line
};

void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

class NothingChecked : public ::testing::TestWithParam<NothingCase> {};

TEST_P(NothingChecked, IsSaid) {
    const NothingCase& c = GetParam();
    std::string out;
    mavlink::Report report(mavlink::ReportStyle::Text, mavlink::ReportDetail::Problems, "x", "x",
                           [&](std::string_view line) { out += line; });
    const mavlink::Summary s = Check(c.capture, report);
    EXPECT_EQ(s.checkedNothing(), c.checkedNothing);
    if (c.checkedNothing) {
        EXPECT_FALSE(s.spotless()) << "--strict fails";
    }
    EXPECT_TRUE(out.ends_with(c.ending)) << out;
}

const std::string kNothing = "; nothing checked (no frame of a known id)\n";

INSTANTIATE_TEST_SUITE_P(
    Captures, NothingChecked,
    ::testing::Values(
        NothingCase{"empty", "", true, "0 garbage bytes in 0 runs" + kNothing},
        NothingCase{"garbage", std::string(100, '\x07'), true, "100 garbage bytes in 1 run" + kNothing},
        NothingCase{"unknown_ids", Build({2, 77, "abc", 99}) + Build({2, 78, "abc", 99}), true, "in 0 runs" + kNothing},
        NothingCase{"truncated", kHb.substr(0, 12), true, "in 0 runs" + kNothing},
        NothingCase{"one_bad_frame", Damaged(kHb), false, "0 garbage bytes in 0 runs\n"},
        NothingCase{"one_good_frame_and_garbage", kHb + "\x01", false, "1 garbage byte in 1 run\n"},
        // A TCP header too short to be one (its data offset 0): not a segment to read.
        NothingCase{"pcap_of_a_broken_tcp_header",
                    PcapFile(kLinkEthernet, {Ethernet(IPv4(std::string(20, '\x01') + kHb, 6), 0x0800)}), true,
                    "1 packet: 0 UDP datagrams, 1 other packet skipped; nothing checked (no UDP datagram or TCP segment: "
                    "only MAVLink over UDP and TCP is read)\n"},
        NothingCase{"pcap_without_packets", PcapFile(kLinkEthernet, {}), true,
                    "0 packets: 0 UDP datagrams, 0 other packets skipped; nothing checked (no UDP datagram or TCP segment: "
                    "only MAVLink over UDP and TCP is read)\n"},
        // MAVLink over TCP is read: its frame is checked.
        NothingCase{"pcap_of_tcp", PcapFile(kLinkEthernet, {Ethernet(IPv4(Tcp(kHb, 1000), 6), 0x0800)}), false,
                    "1 packet: 0 UDP datagrams, 1 TCP segment, 0 other packets skipped\n"},
        NothingCase{"pcap_of_datagrams_without_frames", PcapFile(kLinkEthernet, {Ethernet(IPv4(Udp("abc")), 0x0800)}), true,
                    "1 UDP datagram, 0 other packets skipped" + kNothing}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
