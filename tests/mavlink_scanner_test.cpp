// The scanner on captures built by hand: good frames first, whatever false start bytes lie
// around them; bad frames, unknown ids, garbage and cut frames told apart as the stretch
// between good frames shows them; the same results however the bytes arrive; and what a pause
// in the input lets be decided early.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mavlink/scanner.h"
#include "mavlink_fixture.h"

using namespace mavlink_fixture;

namespace {

mavlink::MessageTable TableOf(std::initializer_list<Expected> messages) {
    mavlink::MessageTable table;
    for (const Expected& e : messages) table.Add({e.id, e.name, e.crcExtra, e.minLength, e.maxLength, {}});
    return table;
}

const mavlink::MessageTable& LabTable() {
    static const mavlink::MessageTable table = TableOf({kHeartbeat, kLabSample, kLabLabel, kLabEmpty, kLabMany, kLabWide});
    return table;
}

// Each event as a short line: "ok 0 v2 #0 len 9", "bad 21", "unknown 42 #77", "garbage 60+5",
// "truncated 70 21/10".
class Recorder : public mavlink::ScanSink {
public:
    std::vector<std::string> events;
    std::vector<mavlink::ScannedFrame> frames;

    void OnFrame(const mavlink::ScannedFrame& f) override {
        frames.push_back(f);
        const auto& h = f.frame.header;
        std::string at = " ";
        at += std::to_string(f.offset);
        switch (f.status) {
            case mavlink::FrameStatus::Ok:
                events.push_back("ok" + at + " v" + std::to_string(h.version) + " #" + std::to_string(h.messageId) +
                                 " len " + std::to_string(h.length) + (h.isSigned() ? " signed" : ""));
                break;
            case mavlink::FrameStatus::BadCrc: events.push_back("bad" + at); break;
            case mavlink::FrameStatus::UnknownId: events.push_back("unknown" + at + " #" + std::to_string(h.messageId)); break;
            case mavlink::FrameStatus::Truncated:
                events.push_back("truncated" + at + " " + std::to_string(f.needs) + "/" + std::to_string(f.has));
                break;
        }
    }
    void OnGarbage(const mavlink::GarbageRun& run) override {
        events.push_back("garbage " + std::to_string(run.offset) + "+" + std::to_string(run.length));
    }
};

// Scans `bytes` as one segment, handed over in pieces of `piece` bytes (all at once for 0);
// with `settle`, the input pauses after each piece.
Recorder Scan(const std::string& bytes, const mavlink::MessageTable& table = LabTable(), std::size_t prefix = 0,
              std::size_t piece = 0, bool settle = false) {
    Recorder recorder;
    mavlink::Scanner scanner(table, prefix, recorder);
    scanner.Begin();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
        scanner.Feed({data + at, n});
        if (settle) scanner.Settle();
        at += n;
    }
    scanner.End();
    return recorder;
}

const std::string kHb = Heartbeat();        // 21 bytes
const std::string kHb1 = Heartbeat(1);      // 17 bytes
const std::string kSample = Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra});  // 31 bytes

// A v1 LAB_SAMPLE of `length` payload bytes whose CRC fails: a bad frame when its message allows
// that length, not a frame otherwise.
std::string BadV1Sample(unsigned length) {
    return Damaged(Build({1, kLabSample.id, (SamplePayload() + "xyz").substr(0, length), kLabSample.crcExtra}));
}

// A message whose payload carries frames, as a file transfer or a tunnel does: a v1 LAB_MANY
// (45 bytes of payload) holding two v1 heartbeats and 11 more bytes; 53 bytes in all. With
// `damaged`, one of those 11 bytes is changed, which breaks its CRC and none of theirs. `id`
// other than LAB_MANY's makes it a frame of an id the table does not know.
std::string Carrier(bool damaged, std::uint32_t id = kLabMany.id) {
    std::string payload = kHb1 + Heartbeat(1, 1) + std::string(11, '\x41');
    std::string frame = Build({1, id, payload, kLabMany.crcExtra});
    if (damaged) frame[6 + 40] ^= 0x10;
    return frame;
}

struct Case {
    const char* name;
    std::string capture;
    std::vector<std::string> events;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Scanning : public ::testing::TestWithParam<Case> {};

TEST_P(Scanning, FindsWhatIsThere) {
    const Case& c = GetParam();
    EXPECT_EQ(Scan(c.capture).events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, Scanning,
    ::testing::Values(
        Case{"v1_and_v2", kHb1 + kHb + kSample, {"ok 0 v1 #0 len 9", "ok 17 v2 #0 len 9", "ok 38 v2 #200 len 19"}},
        Case{"three_byte_id",
             Build({2, kLabWide.id, std::string(19, '\x07'), kLabWide.crcExtra}) + kHb,
             {"ok 0 v2 #1193046 len 19", "ok 31 v2 #0 len 9"}},
        Case{"signed", Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 0, 1, 1, 0, true}) + kHb,
             {"ok 0 v2 #200 len 19 signed", "ok 44 v2 #0 len 9"}},
        Case{"len_0", Build({2, kLabEmpty.id, "", kLabEmpty.crcExtra}) + Build({2, kHeartbeat.id, "", kHeartbeat.crcExtra}),
             {"ok 0 v2 #202 len 0", "ok 12 v2 #0 len 0"}},
        Case{"truncated_payload", Build({2, kLabSample.id, SamplePayload(5).substr(0, 14), kLabSample.crcExtra}) + kHb,
             {"ok 0 v2 #200 len 14", "ok 26 v2 #0 len 9"}},
        Case{"compat_flags", Build({2, kHeartbeat.id, HeartbeatPayload(), kHeartbeat.crcExtra, 0, 1, 1, 0x81}) + kHb,
             {"ok 0 v2 #0 len 9", "ok 21 v2 #0 len 9"}},
        // A frame whose incompat flags are not understood is no frame: its bytes are garbage.
        Case{"unknown_incompat_flag",
             kHb + [] { std::string f = kHb; f[2] = '\x02'; return f; }() + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+21", "ok 42 v2 #0 len 9"}},
        Case{"garbage_between", kHb + "\x01\x02\x03\x04\x05" + kHb, {"ok 0 v2 #0 len 9", "garbage 21+5", "ok 26 v2 #0 len 9"}},
        // False start bytes claiming the longest lengths, right before good frames.
        Case{"false_v1_start_claiming_255", kHb + "\xFE\xFF\x10" + kHb + kHb1,
             {"ok 0 v2 #0 len 9", "garbage 21+3", "ok 24 v2 #0 len 9", "ok 45 v1 #0 len 9"}},
        Case{"false_v2_start_claiming_255", std::string("\xFD\xFF\x00\x00", 4) + kHb + kSample,
             {"garbage 0+4", "ok 4 v2 #0 len 9", "ok 25 v2 #200 len 19"}},
        Case{"false_signed_start", std::string("\xFD\xF0\x01\x00\x00", 5) + kSample + kHb,
             {"garbage 0+5", "ok 5 v2 #200 len 19", "ok 36 v2 #0 len 9"}},
        Case{"false_starts_everywhere",
             "\xFE\xFE\xFD\xFF\x01" + kHb + std::string("\xFD\xC8\x00", 3) + kHb1 + "\xFE" + kSample + "\xFD",
             {"garbage 0+5", "ok 5 v2 #0 len 9", "garbage 26+3", "ok 29 v1 #0 len 9", "garbage 46+1", "ok 47 v2 #200 len 19",
              "truncated 78 12/1"}},
        Case{"bad_frame_between_good", kHb + Damaged(kHb) + kHb, {"ok 0 v2 #0 len 9", "bad 21", "ok 42 v2 #0 len 9"}},
        Case{"bad_frames_in_a_row", kHb + Damaged(kHb) + Damaged(kSample) + Damaged(kHb1) + kHb,
             {"ok 0 v2 #0 len 9", "bad 21", "bad 42", "bad 73", "ok 90 v2 #0 len 9"}},
        // A false frame that the byte after it does not continue: garbage, with what follows.
        Case{"stretch_that_does_not_frame", kHb + std::string("\xFE\x02\x00\x01\x01\x00\xAA\xBB\xCC\xDD\x11\x22\x33", 13) + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+13", "ok 34 v2 #0 len 9"}},
        Case{"unknown_id_between_good", kHb + Build({2, 77, "abc", 99}) + kHb,
             {"ok 0 v2 #0 len 9", "unknown 21 #77", "ok 36 v2 #0 len 9"}},
        Case{"last_frame_cut_short", kHb + kHb.substr(0, 10), {"ok 0 v2 #0 len 9", "truncated 21 21/10"}},
        Case{"cut_inside_the_header", kHb + kHb.substr(0, 2), {"ok 0 v2 #0 len 9", "truncated 21 21/2"}},
        Case{"bad_then_cut", kHb + Damaged(kHb) + kSample.substr(0, 20),
             {"ok 0 v2 #0 len 9", "bad 21", "truncated 42 31/20"}},
        Case{"signed_frame_cut_in_its_signature",
             kHb + Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 0, 1, 1, 0, true}).substr(0, 40),
             {"ok 0 v2 #0 len 9", "truncated 21 44/40"}},
        // Only what the declared lengths frame exactly, from one good frame to the next, is
        // frames: noise that starts like a frame is garbage, however it ends.
        Case{"bad_frames_then_noise", kHb + Damaged(kHb) + Damaged(kHb) + "\x01\x02" + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+44", "ok 65 v2 #0 len 9"}},
        // 11 bytes of noise starting like a v1 LAB_LABEL with len 2 (it needs 25), ending in a
        // start byte.
        Case{"v1_noise_with_an_impossible_length",
             kHb + std::string("\xFE\x02\x00\x01\x01\xC9\xAA\xBB\x5C\xDD\xFE", 11) + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+11", "ok 32 v2 #0 len 9"}},
        // A bad frame that ends where a good frame begins is found after the garbage before it.
        Case{"bad_frame_after_garbage", kHb + "\x01\x02\x03" + Damaged(kHb) + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+3", "bad 24", "ok 45 v2 #0 len 9"}},
        Case{"bad_frames_after_garbage", kHb + "\x01\xFE\x03" + Damaged(kSample) + Damaged(kHb1) + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+3", "bad 24", "bad 55", "ok 72 v2 #0 len 9"}},
        Case{"unknown_id_after_garbage", "\x05" + Build({2, 77, "abc", 99}) + kHb,
             {"garbage 0+1", "unknown 1 #77", "ok 16 v2 #0 len 9"}},
        // Lengths as decoders allow them: a v1 frame's within [min_len, max_len] (14..19 for
        // LAB_SAMPLE), a v2 frame's at most max_len. A bad CRC with any other is not a frame.
        Case{"v1_length_below_min", kHb + BadV1Sample(13) + kHb, {"ok 0 v2 #0 len 9", "garbage 21+21", "ok 42 v2 #0 len 9"}},
        Case{"v1_length_min", kHb + BadV1Sample(14) + kHb, {"ok 0 v2 #0 len 9", "bad 21", "ok 43 v2 #0 len 9"}},
        Case{"v1_length_max", kHb + BadV1Sample(19) + kHb, {"ok 0 v2 #0 len 9", "bad 21", "ok 48 v2 #0 len 9"}},
        Case{"v1_length_above_max", kHb + BadV1Sample(20) + kHb, {"ok 0 v2 #0 len 9", "garbage 21+28", "ok 49 v2 #0 len 9"}},
        Case{"v2_length_below_min", kHb + Damaged(Build({2, kLabSample.id, "abcde", kLabSample.crcExtra})) + kHb,
             {"ok 0 v2 #0 len 9", "bad 21", "ok 38 v2 #0 len 9"}},
        Case{"v2_length_above_max", kHb + Damaged(Build({2, kLabSample.id, SamplePayload() + "x", kLabSample.crcExtra})) + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+32", "ok 53 v2 #0 len 9"}},
        Case{"v1_length_above_max_bad_at_the_end", kHb + BadV1Sample(20), {"ok 0 v2 #0 len 9", "garbage 21+28"}},
        // A frame whose CRC checks is a frame whatever length it declares.
        Case{"good_crc_length_outside_the_definition",
             kHb + Build({1, kLabLabel.id, "ab", kLabLabel.crcExtra}) + Build({2, kLabSample.id, SamplePayload() + "x", kLabSample.crcExtra}) + kHb,
             {"ok 0 v2 #0 len 9", "ok 21 v1 #201 len 2", "ok 31 v2 #200 len 20", "ok 63 v2 #0 len 9"}},
        // A bad frame of a known id that frames its stretch exactly is that frame, whatever its
        // payload carries; an unknown id, or a frame not framed exactly, hides no good frame.
        Case{"carrier_with_a_damaged_byte", kHb + Carrier(true) + kHb,
             {"ok 0 v2 #0 len 9", "bad 21", "ok 74 v2 #0 len 9"}},
        Case{"carriers_in_a_row", kHb + Carrier(true) + Carrier(false) + Carrier(true) + Carrier(true) + kHb,
             {"ok 0 v2 #0 len 9", "bad 21", "ok 74 v1 #203 len 45", "bad 127", "bad 180", "ok 233 v2 #0 len 9"}},
        Case{"carrier_at_the_end", kHb + Carrier(true), {"ok 0 v2 #0 len 9", "bad 21"}},
        Case{"carrier_intact", kHb + Carrier(false) + kHb, {"ok 0 v2 #0 len 9", "ok 21 v1 #203 len 45", "ok 74 v2 #0 len 9"}},
        Case{"carrier_of_an_unknown_id", kHb + Carrier(false, 77) + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+6", "ok 27 v1 #0 len 9", "ok 44 v1 #0 len 9", "garbage 61+13", "ok 74 v2 #0 len 9"}},
        Case{"carrier_followed_by_noise", kHb + Carrier(true) + "\x01" + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+6", "ok 27 v1 #0 len 9", "ok 44 v1 #0 len 9", "garbage 61+14", "ok 75 v2 #0 len 9"}},
        Case{"carrier_after_noise", kHb + "\x01" + Carrier(true) + kHb,
             {"ok 0 v2 #0 len 9", "garbage 21+7", "ok 28 v1 #0 len 9", "ok 45 v1 #0 len 9", "garbage 62+13", "ok 75 v2 #0 len 9"}},
        Case{"empty", "", {}},
        Case{"zeros", std::string(1000, '\0'), {"garbage 0+1000"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A sender that leaves CRC_EXTRA out: no frame is good. A burst of noise breaks the run: what
// came before it is garbage (nothing frames it exactly), and the run that ends where the capture
// does is found after it.
TEST(Scanner, RunsOfBadFramesResumeAfterNoise) {
    const auto noExtra = [](const FrameParts& s) {
        FrameParts t = s;
        t.crcExtra.reset();
        return Build(t);
    };
    const std::string a = noExtra({2, kHeartbeat.id, HeartbeatPayload(), {}});
    const std::string b = noExtra({2, kLabSample.id, SamplePayload(), {}});
    const std::string noise = "\x11\xFE\x40\x22\x33\x44\x55";
    EXPECT_EQ(Scan(a + b + a + noise + b + a + b).events,
              (std::vector<std::string>{"garbage 0+80", "bad 80", "bad 111", "bad 132"}));
}

// With no definitions every frame is an unknown id; a run framing exactly to the end is found
// after the garbage before it.
TEST(Scanner, UnknownIdsWithoutDefinitions) {
    const mavlink::MessageTable none;
    EXPECT_EQ(Scan(kHb + kSample + kHb1, none).events,
              (std::vector<std::string>{"unknown 0 #0", "unknown 21 #200", "unknown 52 #0"}));
    EXPECT_EQ(Scan("\x01" + kHb + kSample + "\x02\xFD\x03" + kHb1 + kHb, none).events,
              (std::vector<std::string>{"garbage 0+56", "unknown 56 #0", "unknown 73 #0"}));
}

// A run held while it waits for the good frame after it is taken as frames once it holds
// kRunHeld of them, so that memory stays bounded: they are reported before the run ends, and a
// run that breaks after that costs only what came after them. The same after garbage.
TEST(Scanner, LongRunsAreTakenWithoutWaitingForTheirEnd) {
    std::string damaged;
    for (std::size_t i = 0; i < mavlink::Scanner::kRunHeld; ++i) damaged += Damaged(kHb);
    for (const std::string& before : {kHb, "\x01" + kHb.substr(1)}) {
        std::vector<std::string> expected{before == kHb ? "ok 0 v2 #0 len 9" : "garbage 0+21"};
        for (std::size_t i = 0; i < mavlink::Scanner::kRunHeld; ++i) expected.push_back("bad " + std::to_string(21 + 21 * i));
        Recorder recorder;
        mavlink::Scanner scanner(LabTable(), 0, recorder);
        scanner.Begin();
        const std::string first = before + damaged;
        scanner.Feed({reinterpret_cast<const std::uint8_t*>(first.data()), first.size()});
        EXPECT_EQ(recorder.events, expected) << "before the run ends";
        const std::string rest = Damaged(kHb) + "\x01\x02" + Damaged(kHb) + kHb;
        scanner.Feed({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
        scanner.End();
        const std::uint64_t after = first.size();
        expected.push_back("garbage " + std::to_string(after) + "+23");
        expected.push_back("bad " + std::to_string(after + 23));
        expected.push_back("ok " + std::to_string(after + 44) + " v2 #0 len 9");
        EXPECT_EQ(recorder.events, expected);
    }
}

// .tlog records: each frame after its own time stamp, which is not garbage; the stamp comes
// with the frame.
TEST(Scanner, PrefixBeforeEachFrame) {
    const std::string capture = TlogRecord(kMay2024 + 1, kHb) + TlogRecord(kMay2024 + 6, Damaged(kSample)) +
                                TlogRecord(kMay2024 + 10, kHb1) + "\x01\x02" + TlogRecord(kMay2024 + 12, kHb) +
                                TlogRecord(kMay2024 + 14, kHb.substr(0, 5));
    const Recorder r = Scan(capture, LabTable(), 8);
    EXPECT_EQ(r.events, (std::vector<std::string>{"ok 8 v2 #0 len 9", "bad 37", "ok 76 v1 #0 len 9", "garbage 93+2",
                                                  "ok 103 v2 #0 len 9", "truncated 132 21/5"}));
    ASSERT_EQ(r.frames.size(), 5U);
    EXPECT_EQ(r.frames[0].prefix, kMay2024 + 1);
    EXPECT_EQ(r.frames[1].prefix, kMay2024 + 6);
    EXPECT_EQ(r.frames[2].prefix, kMay2024 + 10);
    EXPECT_EQ(r.frames[3].prefix, kMay2024 + 12);
    EXPECT_EQ(r.frames[4].prefix, kMay2024 + 14);
}

// A false start whose CRC checks by chance: a v1 HEARTBEAT header claiming 31 bytes, over a real
// heartbeat and the start of a real sample, whose bytes there happen to be its CRC (its
// sequence, system and component were found by an independent search to make it so). The real
// heartbeat is followed by the start of the sample; the false frame by a payload byte: the real
// frames win.
TEST(Scanner, GoodFrameInsideAFalseOneThatChecksByChance) {
    const std::string falseHeader = std::string("\xFE\x1F\x24\x1A\x01\x00", 6);
    const std::string sample = Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 1});
    EXPECT_EQ(Scan("\x01\x02" + falseHeader + kHb + sample).events,
              (std::vector<std::string>{"garbage 0+8", "ok 8 v2 #0 len 9", "ok 29 v2 #200 len 19"}));
    // The same right after a good frame, where good frames are taken one after the other.
    EXPECT_EQ(Scan(kHb + falseHeader + kHb + sample).events,
              (std::vector<std::string>{"ok 0 v2 #0 len 9", "garbage 21+6", "ok 27 v2 #0 len 9", "ok 48 v2 #200 len 19"}));
    // Ended where it ends, with nothing after it, the false frame is as good as any: it stands.
    EXPECT_EQ(Scan("\x01\x02" + falseHeader + kHb + sample.substr(0, 12)).events,
              (std::vector<std::string>{"garbage 0+2", "ok 2 v1 #0 len 31"}));
}

// Good frames first, in a .tlog too: an 8-byte v1 frame where a time stamp should be is a frame.
TEST(Scanner, GoodFrameWhereAPrefixShouldBe) {
    const std::string shortFrame = Build({1, kLabEmpty.id, "", kLabEmpty.crcExtra});
    ASSERT_EQ(shortFrame.size(), 8U);
    const Recorder r = Scan(TlogRecord(kMay2024, kHb) + shortFrame + kHb, LabTable(), 8);
    EXPECT_EQ(r.events, (std::vector<std::string>{"ok 8 v2 #0 len 9", "ok 29 v1 #202 len 0", "ok 37 v2 #0 len 9"}));
    ASSERT_EQ(r.frames.size(), 3U);
    EXPECT_EQ(r.frames[0].prefix, kMay2024);
    EXPECT_EQ(r.frames[2].prefix, std::nullopt);
}

// Random captures of good frames, bad frames and garbage full of false start bytes claiming
// long lengths: every good frame is found where it was put, whatever lies before it, and the
// events cover every byte once, in order; also when the input pauses after every piece of a
// random size.
class RandomCaptures : public ::testing::TestWithParam<bool> {};

TEST_P(RandomCaptures, NoFalseStartCostsAGoodFrame) {
    const bool settle = GetParam();
    for (const unsigned seed : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U}) {
        std::mt19937_64 rng(seed);
        std::string capture;
        std::vector<std::size_t> good;
        for (int i = 0; i < 400; ++i) {
            switch (rng() % 4) {
                case 0:
                case 1: {
                    good.push_back(capture.size());
                    capture += rng() % 2 ? kHb : Build({2, kLabSample.id, SamplePayload(rng() % 6), kLabSample.crcExtra,
                                                        static_cast<std::uint8_t>(rng())});
                    break;
                }
                case 2:
                    capture += Damaged(rng() % 2 ? kHb : kSample);
                    break;
                default: {
                    // Garbage that starts with a start byte claiming a long length.
                    std::string g = testing_support::RandomBytes(1 + rng() % 40, rng);
                    g[0] = rng() % 2 ? '\xFE' : '\xFD';
                    g[1] = static_cast<char>(200 + rng() % 56);
                    if (g.size() > 2) g[2] = 0;
                    capture += g;
                }
            }
        }
        const Recorder r = Scan(capture, LabTable(), 0, settle ? 1 + seed * 37 : 0, settle);
        std::vector<std::size_t> found;
        std::uint64_t covered = 0;
        for (std::size_t i = 0, f = 0; i < r.events.size(); ++i) {
            std::uint64_t at = 0, length = 0;
            if (r.events[i].starts_with("garbage")) {
                std::sscanf(r.events[i].c_str(), "garbage %lu+%lu", &at, &length);
            } else {
                const auto& frame = r.frames[f++];
                at = frame.offset;
                length = frame.status == mavlink::FrameStatus::Truncated ? frame.has : frame.frame.header.size();
                if (frame.status == mavlink::FrameStatus::Ok) found.push_back(at);
            }
            EXPECT_EQ(at, covered) << "seed " << seed << " event " << r.events[i];
            covered = at + length;
        }
        EXPECT_EQ(covered, capture.size()) << "seed " << seed;
        // Every good frame put in is found; a frame found beyond them would be a CRC collision.
        EXPECT_EQ(found, good) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Scanner, RandomCaptures, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "pausing_after_each_piece" : "at_once"); });

// A heartbeat whose system_status is a start byte: a v1 header begins 4 bytes before its end,
// and only the bytes after it can tell whether that is a frame.
const std::string kHbWithAStartByte =
    Build({2, kHeartbeat.id, std::string("\x10\x00\x00\x00\x02\x03\x81\xFE\x03", 9), kHeartbeat.crcExtra});

// A pause in the input decides what the bytes at hand can, and nothing else: events before the
// pause, then all of them once the rest has come and the segment has ended.
struct PauseCase {
    const char* name;
    std::string before;
    std::vector<std::string> atPause;
    std::string rest;
    std::vector<std::string> atEnd;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class Pauses : public ::testing::TestWithParam<PauseCase> {};

TEST_P(Pauses, DecideWhatTheBytesAtHandCan) {
    const PauseCase& c = GetParam();
    Recorder recorder;
    mavlink::Scanner scanner(LabTable(), 0, recorder);
    scanner.Begin();
    scanner.Feed({reinterpret_cast<const std::uint8_t*>(c.before.data()), c.before.size()});
    scanner.Settle();
    EXPECT_EQ(recorder.events, c.atPause);
    scanner.Settle();
    EXPECT_EQ(recorder.events, c.atPause) << "pausing again decides nothing more";
    scanner.Feed({reinterpret_cast<const std::uint8_t*>(c.rest.data()), c.rest.size()});
    scanner.End();
    EXPECT_EQ(recorder.events, c.atEnd);
}

const std::string kNoExtraHb = Build({2, kHeartbeat.id, HeartbeatPayload(), std::nullopt});
const std::string kNoExtraSample = Build({2, kLabSample.id, SamplePayload(), std::nullopt});

INSTANTIATE_TEST_SUITE_P(
    Scanner, Pauses,
    ::testing::Values(
        PauseCase{"good_frame", kHb, {"ok 0 v2 #0 len 9"}, kHb, {"ok 0 v2 #0 len 9", "ok 21 v2 #0 len 9"}},
        // Without the pause it waits for what follows it.
        PauseCase{"good_frame_with_a_start_byte_inside", kHbWithAStartByte, {"ok 0 v2 #0 len 9"}, kHb,
                  {"ok 0 v2 #0 len 9", "ok 21 v2 #0 len 9"}},
        PauseCase{"good_frame_in_transit", kHb + kSample.substr(0, 20), {"ok 0 v2 #0 len 9"}, kSample.substr(20),
                  {"ok 0 v2 #0 len 9", "ok 21 v2 #200 len 19"}},
        // A run that ends where the bytes end is taken as frames.
        PauseCase{"bad_frame_after_a_good_one", kHb + Damaged(kHb), {"ok 0 v2 #0 len 9", "bad 21"}, kHb,
                  {"ok 0 v2 #0 len 9", "bad 21", "ok 42 v2 #0 len 9"}},
        PauseCase{"run_without_crc_extra", kNoExtraHb + kNoExtraSample, {"bad 0", "bad 21"}, kNoExtraHb,
                  {"bad 0", "bad 21", "bad 52"}},
        PauseCase{"bad_frame_after_garbage", "\x01\x02" + Damaged(kHb), {"garbage 0+2", "bad 2"}, kHb,
                  {"garbage 0+2", "bad 2", "ok 23 v2 #0 len 9"}},
        PauseCase{"run_cut_short", kHb + Damaged(kHb) + kHb.substr(0, 5), {"ok 0 v2 #0 len 9"}, kHb.substr(5),
                  {"ok 0 v2 #0 len 9", "bad 21", "ok 42 v2 #0 len 9"}},
        // What is not decided at a pause is looked at again, as it was, when more comes: here a
        // frame of an unknown id cut short after garbage, which ends where a good frame begins.
        PauseCase{"unknown_id_in_transit_after_garbage", kHb + "\x01" + Build({2, 77, "abc", 99}).substr(0, 12),
                  {"ok 0 v2 #0 len 9"}, Build({2, 77, "abc", 99}).substr(12) + kHb,
                  {"ok 0 v2 #0 len 9", "garbage 21+1", "unknown 22 #77", "ok 37 v2 #0 len 9"}},
        // What can no longer become a good frame holds back none after it.
        PauseCase{"noise_claiming_a_long_length", kHb + std::string("\xFD\xC8\x00", 3) + kHb,
                  {"ok 0 v2 #0 len 9", "garbage 21+3", "ok 24 v2 #0 len 9"}, "",
                  {"ok 0 v2 #0 len 9", "garbage 21+3", "ok 24 v2 #0 len 9"}},
        PauseCase{"garbage_waits_for_its_end", kHb + "\x01\x02\x03", {"ok 0 v2 #0 len 9"}, kHb,
                  {"ok 0 v2 #0 len 9", "garbage 21+3", "ok 24 v2 #0 len 9"}},
        // A frame of a known id in transit is waited for: what its payload carries may be its own.
        PauseCase{"carrier_in_transit", kHb + Carrier(true).substr(0, 50), {"ok 0 v2 #0 len 9"}, Carrier(true).substr(50) + kHb,
                  {"ok 0 v2 #0 len 9", "bad 21", "ok 74 v2 #0 len 9"}},
        PauseCase{"carrier_of_an_unknown_id_in_transit", kHb + Carrier(false, 77).substr(0, 50),
                  {"ok 0 v2 #0 len 9", "garbage 21+6", "ok 27 v1 #0 len 9", "ok 44 v1 #0 len 9"},
                  Carrier(false, 77).substr(50) + kHb,
                  {"ok 0 v2 #0 len 9", "garbage 21+6", "ok 27 v1 #0 len 9", "ok 44 v1 #0 len 9", "garbage 61+13",
                   "ok 74 v2 #0 len 9"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same events whether the bytes come at once, one by one, or in pieces that split frames
// and the window anywhere.
TEST(Scanner, PiecesOfAnySizeGiveTheSameEvents) {
    std::mt19937_64 rng(99);
    std::string capture;
    for (int i = 0; i < 300; ++i) {
        capture += i % 3 == 0 ? kHb : i % 3 == 1 ? Damaged(kSample) : kHb1;
        if (i % 7 == 0) capture += "\xFD\xFF" + testing_support::RandomBytes(rng() % 300, rng);
    }
    capture += kSample.substr(0, 17);
    for (const std::size_t prefix : {std::size_t{0}, std::size_t{8}}) {
        const Recorder whole = Scan(capture, LabTable(), prefix);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{279}, std::size_t{280},
                                        std::size_t{281}, std::size_t{4096}})
            EXPECT_EQ(Scan(capture, LabTable(), prefix, piece).events, whole.events) << "piece " << piece;
    }
}

}  // namespace
