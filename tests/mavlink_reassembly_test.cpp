// TCP streams put back together from captured segments: in order whatever order they came in,
// retransmitted bytes once, holes said with their length and the stream going on after them,
// sequence numbers that wrap, connections that end or start again, and memory held within its
// limits per stream and in all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mavlink/flows.h"
#include "mavlink/packet.h"
#include "mavlink/stream_places.h"
#include "mavlink/tcp_reassembly.h"

namespace {

// What a stream hands on, as text: its bytes as they are, "[hole N]", "[end]".
struct Trace : mavlink::StreamSink {
    std::string text;
    std::vector<mavlink::Origin> origins;
    void OnStreamBytes(std::span<const std::uint8_t> bytes, mavlink::Origin origin) override {
        text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        origins.push_back(origin);
    }
    void OnStreamHole(std::uint64_t length) override { text += "[hole " + std::to_string(length) + "]"; }
    void OnStreamEnd() override { text += "[end]"; }
};

constexpr std::uint8_t kSyn = mavlink::kTcpSyn, kFin = mavlink::kTcpFin, kRst = mavlink::kTcpRst;

// A segment, or (with `ack`) an acknowledgement from the other direction.
struct Step {
    std::uint32_t sequence;
    std::string payload;
    std::uint8_t flags = 0;
    std::uint64_t cut = 0;
    bool ack = false;
};

Step Ack(std::uint32_t acknowledgement) { return {acknowledgement, "", 0, 0, true}; }

struct StreamCase {
    const char* name;
    std::vector<Step> steps;
    std::string before;  // what was handed on before Finish()
    std::string after;   // and after it
    mavlink::TcpStreamStats stats;
    std::size_t maxHeld = mavlink::TcpReassembler::kMaxHeldPerStream;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streams, AreHandedOnInOrder) {
    const StreamCase& c = GetParam();
    Trace trace;
    mavlink::HeldBudget budget{std::size_t{64} << 20};
    {
        mavlink::TcpReassembler stream(trace, budget, c.maxHeld);
        std::uint64_t packet = 0;
        for (const Step& s : c.steps) {
            if (s.ack) {
                stream.Acknowledged(s.sequence);
                continue;
            }
            stream.Add({s.sequence, s.flags, {reinterpret_cast<const std::uint8_t*>(s.payload.data()), s.payload.size()},
                        s.cut, {++packet, 0}});
        }
        EXPECT_EQ(trace.text, c.before);
        stream.Finish();
        EXPECT_EQ(trace.text, c.before + c.after);
        EXPECT_EQ(stream.stats().bytes, c.stats.bytes);
        EXPECT_EQ(stream.stats().retransmittedBytes, c.stats.retransmittedBytes);
        EXPECT_EQ(stream.stats().lostBytes, c.stats.lostBytes);
        EXPECT_EQ(stream.stats().holes, c.stats.holes);
        EXPECT_EQ(stream.held(), 0U);
    }
    EXPECT_EQ(budget.held, 0U) << "every byte held is given back";
}

INSTANTIATE_TEST_SUITE_P(
    Segments, Streams,
    ::testing::Values(
        StreamCase{"in_order", {{1000, "", kSyn}, {1001, "abc"}, {1004, "def"}, {1007, "", kFin}}, "abcdef[end]", "", {6, 0, 0, 0}},
        StreamCase{"out_of_order", {{0, "", kSyn}, {4, "def"}, {1, "abc"}}, "abcdef", "[end]", {6, 0, 0, 0}},
        StreamCase{"retransmitted", {{0, "", kSyn}, {1, "abc"}, {1, "abc"}, {4, "def"}}, "abcdef", "[end]", {6, 3, 0, 0}},
        StreamCase{"retransmitted_in_part", {{0, "", kSyn}, {1, "abcd"}, {3, "cdef"}}, "abcdef", "[end]", {6, 2, 0, 0}},
        StreamCase{"retransmitted_while_held", {{0, "", kSyn}, {4, "def"}, {4, "def"}, {1, "abc"}}, "abcdef", "[end]", {6, 3, 0, 0}},
        // "gh" come twice: held, then in a segment that reaches into what is held.
        StreamCase{"overlapping_what_is_held", {{0, "", kSyn}, {1, "abc"}, {7, "ghi"}, {4, "defgh"}}, "abcdefghi", "[end]",
                   {9, 2, 0, 0}},
        StreamCase{"held_pieces_bridged", {{0, "", kSyn}, {1, "a"}, {3, "c"}, {5, "e"}, {2, "bcd"}}, "abcde", "[end]", {5, 1, 0, 0}},
        StreamCase{"hole_at_the_end_of_the_capture", {{0, "", kSyn}, {1, "abc"}, {7, "ghi"}}, "abc", "[hole 3]ghi[end]",
                   {6, 0, 3, 1}},
        StreamCase{"hole_acknowledged", {{0, "", kSyn}, {1, "abc"}, {7, "ghi"}, Ack(10)}, "abc[hole 3]ghi", "[end]", {6, 0, 3, 1}},
        StreamCase{"hole_acknowledged_before_what_follows", {{0, "", kSyn}, {1, "abc"}, Ack(7), {7, "ghi"}}, "abc[hole 3]ghi",
                   "[end]", {6, 0, 3, 1}},
        StreamCase{"acknowledgement_of_what_came", {{0, "", kSyn}, {1, "abc"}, Ack(4), Ack(2)}, "abc", "[end]", {3, 0, 0, 0}},
        StreamCase{"sequence_numbers_wrap", {{0xFFFFFFFE, "", kSyn}, {2, "def"}, {0xFFFFFFFF, "abc"}, {5, "", kFin}},
                   "abcdef[end]", "", {6, 0, 0, 0}},
        // The capture began after the connection did: earlier bytes that come later are old.
        StreamCase{"started_mid_connection", {{500, "def"}, {497, "abc"}, {503, "ghi"}}, "defghi", "[end]", {6, 3, 0, 0}},
        StreamCase{"nothing_after_the_fin", {{0, "", kSyn}, {1, "abc", kFin}, {1, "abc"}, {4, "xyz"}}, "abc[end]", "",
                   {3, 6, 0, 0}},
        StreamCase{"fin_before_a_missing_segment", {{0, "", kSyn}, {1, "abc"}, {7, "ghi", kFin}, {4, "def"}}, "abcdefghi[end]",
                   "", {9, 0, 0, 0}},
        StreamCase{"fin_after_a_hole_at_the_end", {{0, "", kSyn}, {1, "abc"}, {10, "", kFin}}, "abc", "[hole 6][end]",
                   {3, 0, 6, 1}},
        StreamCase{"new_connection_between_the_same_ends", {{0, "", kSyn}, {1, "abc"}, {5000, "", kSyn}, {5001, "xyz"}},
                   "abc[end]xyz", "[end]", {6, 0, 0, 0}},
        StreamCase{"syn_sent_again", {{0, "", kSyn}, {0, "", kSyn}, {1, "abc"}}, "abc", "[end]", {3, 0, 0, 0}},
        StreamCase{"reset", {{0, "", kSyn}, {1, "abc"}, {7, "ghi"}, {10, "", kRst}}, "abc[hole 3]ghi[end]", "", {6, 0, 3, 1}},
        // The capture kept 3 of a segment's 6 bytes: the other 3 are a hole at once.
        StreamCase{"segment_cut_by_the_snapshot_length", {{0, "", kSyn}, {1, "abc", 0, 3}, {7, "ghi"}}, "abc[hole 3]ghi",
                   "[end]", {6, 0, 3, 1}},
        // Held past the stream's limit of 6 bytes: the first missing byte is given up.
        StreamCase{"beyond_what_a_stream_may_hold", {{0, "", kSyn}, {1, "a"}, {3, "cd"}, {6, "fgh"}, {10, "jkl"}}, "a[hole 1]cd",
                   "[hole 1]fgh[hole 1]jkl[end]", {9, 0, 3, 3}, 6},
        StreamCase{"as_much_as_a_stream_may_hold", {{0, "", kSyn}, {1, "a"}, {3, "cd"}, {6, "fgh"}, {10, "j"}}, "a",
                   "[hole 1]cd[hole 1]fgh[hole 1]j[end]", {7, 0, 3, 3}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Each byte handed on says where it lies in the capture, also after the part sent before.
TEST(Streams, BytesKeepTheirPlaceInTheCapture) {
    Trace trace;
    mavlink::HeldBudget budget{1 << 20};
    mavlink::TcpReassembler stream(trace, budget);
    const std::string first = "abcd", second = "cdef", third = "ghij";
    const auto bytes = [](const std::string& s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    stream.Add({1, 0, bytes(first), 0, {1, 40}});
    stream.Add({7, 0, bytes(third), 0, {3, 60}});  // held
    stream.Add({3, 0, bytes(second), 0, {2, 54}});
    EXPECT_EQ(trace.text, "abcdefghij");
    EXPECT_EQ(trace.origins, (std::vector<mavlink::Origin>{{1, 40}, {2, 56}, {3, 60}}));
}

// Streams share one budget: the one whose bytes would go past it gives up its missing bytes,
// and the others keep waiting for theirs.
TEST(Streams, ShareOneBudget) {
    Trace a, b;
    mavlink::HeldBudget budget{5};
    mavlink::TcpReassembler first(a, budget), second(b, budget);
    const std::string x = "xyz";
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(x.data()), x.size());
    first.Add({0, kSyn, {}, 0, {1, 0}});
    second.Add({0, kSyn, {}, 0, {2, 0}});
    first.Add({5, 0, bytes, 0, {3, 0}});
    EXPECT_EQ(budget.held, 3U);
    second.Add({5, 0, bytes, 0, {4, 0}});
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(b.text, "[hole 4]xyz");
    EXPECT_EQ(budget.held, 3U);
    first.Finish();
    EXPECT_EQ(a.text, "[hole 4]xyz[end]");
    EXPECT_EQ(budget.held, 0U);
}

// A stream dropped before its end gives back what it held.
TEST(Streams, GiveBackWhatTheyHeldWhenDropped) {
    Trace trace;
    mavlink::HeldBudget budget{1 << 20};
    {
        mavlink::TcpReassembler stream(trace, budget);
        const std::string x = "xyz";
        stream.Add({0, kSyn, {}, 0, {1, 0}});
        stream.Add({5, 0, std::span(reinterpret_cast<const std::uint8_t*>(x.data()), x.size()), 0, {2, 0}});
        EXPECT_EQ(budget.held, 3U);
    }
    EXPECT_EQ(budget.held, 0U);
}

}  // namespace

namespace {

mavlink::FlowKey Flow(std::uint16_t sourcePort, mavlink::Transport transport = mavlink::Transport::Udp) {
    mavlink::FlowKey key;
    key.transport = transport;
    key.source.address = {192, 0, 2, 1};
    key.source.port = sourcePort;
    key.destination.address = {198, 51, 100, 2};
    key.destination.port = 14550;
    return key;
}

// Past its limit the table retires the flow least recently seen, and keeps the others; at the
// end every flow is handed over in the order first seen.
TEST(Flows, RetireTheLeastRecentlySeenPastTheLimit) {
    mavlink::FlowTable<std::string> table(3);
    std::vector<std::string> retired;
    const auto retire = [&](const mavlink::FlowKey& key, std::string& state) {
        retired.push_back(std::to_string(key.source.port) + "=" + state);
    };
    int made = 0;
    const auto make = [&] { return std::make_unique<std::string>(std::string(1, 's').append(std::to_string(++made))); };
    table.Get(Flow(1), make, retire);
    table.Get(Flow(2), make, retire);
    table.Get(Flow(3), make, retire);
    table.Get(Flow(1), make, retire);  // seen again: 2 is now the least recent
    EXPECT_NE(table.Find(Flow(2)), nullptr);  // looking does not count as seeing
    table.Get(Flow(4), make, retire);
    EXPECT_EQ(retired, std::vector<std::string>{"2=s2"});
    EXPECT_EQ(table.Find(Flow(2)), nullptr);
    EXPECT_EQ(*table.Find(Flow(1)), "s1");
    EXPECT_EQ(table.size(), 3U);
    EXPECT_EQ(table.retired(), 1U);
    // Back again after it was retired: a new flow.
    EXPECT_EQ(table.Get(Flow(2), make, retire), "s5");
    EXPECT_EQ(retired, (std::vector<std::string>{"2=s2", "3=s3"}));

    std::vector<std::string> drained;
    table.Drain([&](const mavlink::FlowKey& key, std::string& state) { drained.push_back(std::to_string(key.source.port) + "=" + state); });
    EXPECT_EQ(drained, (std::vector<std::string>{"1=s1", "4=s4", "2=s5"}));
    EXPECT_EQ(table.size(), 0U);
}

// Direction and transport tell flows apart.
TEST(Flows, DirectionAndTransportTellThemApart) {
    mavlink::FlowTable<int> table(8);
    int made = 0;
    const auto make = [&] { return std::make_unique<int>(++made); };
    const auto retire = [](const mavlink::FlowKey&, int&) {};
    EXPECT_EQ(table.Get(Flow(5), make, retire), 1);
    EXPECT_EQ(table.Get(Flow(5).Reversed(), make, retire), 2);
    EXPECT_EQ(table.Get(Flow(5, mavlink::Transport::Tcp), make, retire), 3);
    EXPECT_EQ(table.Get(Flow(5), make, retire), 1);
    EXPECT_EQ(mavlink::FormatFlow(Flow(5, mavlink::Transport::Tcp)), "tcp 192.0.2.1:5 -> 198.51.100.2:14550");
}

}  // namespace

namespace {

// Stream offsets are placed in the packet their byte came in; what lies before the last one
// placed is forgotten, and so is the oldest past the limit.
TEST(StreamPlaces, NameThePacketAndOffset) {
    mavlink::StreamPlaces places;
    places.Add(0, {1, 54});
    places.Add(10, {2, 54});
    places.Add(30, {4, 66});
    EXPECT_EQ(places.Find(0), (mavlink::Origin{1, 54}));
    EXPECT_EQ(places.Find(9), (mavlink::Origin{1, 63}));
    EXPECT_EQ(places.Find(12), (mavlink::Origin{2, 56}));
    EXPECT_EQ(places.Find(35), (mavlink::Origin{4, 71}));
    EXPECT_EQ(places.Find(12), std::nullopt) << "before the last one placed: forgotten";
    places.Clear();
    EXPECT_EQ(places.Find(0), std::nullopt);

    for (std::uint64_t i = 0; i <= mavlink::StreamPlaces::kMaxPlaces; ++i) places.Add(i * 10, {i + 1, 0});
    EXPECT_EQ(places.Find(5), std::nullopt) << "the oldest, past the limit";
    EXPECT_EQ(places.Find(15), (mavlink::Origin{2, 5}));
}

}  // namespace
