// The health of a link as counted frame by frame: frames lost by sequence gaps (as the
// reference libraries count them, wrapping at 256) and repeats apart, per system and component
// and per flow; per message id its counts, bad CRCs by cause and rate; signatures per link id;
// totals over several captures; and the limits that keep memory bounded. Expected values are
// worked out by hand in the comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mavlink/link_stats.h"

namespace {

mavlink::Frame F(std::uint8_t seq, std::uint8_t sys = 1, std::uint8_t comp = 1, std::uint32_t id = 0,
                 std::uint16_t crc = 0x1234) {
    mavlink::Frame f;
    f.header.version = 2;
    f.header.sequence = seq;
    f.header.system = sys;
    f.header.component = comp;
    f.header.messageId = id;
    f.header.length = 9;
    f.partialCrc = crc;
    return f;
}

struct LossCase {
    const char* name;
    std::vector<mavlink::Frame> frames;
    std::uint64_t lost, repeated;
    double percent;
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class Loss : public ::testing::TestWithParam<LossCase> {};

TEST_P(Loss, IsCountedBySequenceGaps) {
    const LossCase& c = GetParam();
    mavlink::LinkStats stats;
    for (const mavlink::Frame& f : c.frames) stats.Good(mavlink::LinkStats::kNoFlow, f, nullptr, mavlink::LinkStats::kNoTime);
    const mavlink::SequenceCount total = stats.Total();
    EXPECT_EQ(total.frames, c.frames.size());
    EXPECT_EQ(total.lost, c.lost);
    EXPECT_EQ(total.repeated, c.repeated);
    EXPECT_NEAR(total.LossPercent(), c.percent, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Loss,
    ::testing::Values(
        LossCase{"none", {F(0), F(1), F(2)}, 0, 0, 0.0},
        // 3 and 4 missing: 2 lost of 6 sent.
        LossCase{"a_gap", {F(0), F(1), F(2), F(5)}, 2, 0, 100.0 * 2 / 6},
        LossCase{"wrapping_at_256", {F(254), F(255), F(0), F(1)}, 0, 0, 0.0},
        // (3 - 250 - 1) mod 256 = 8: 251..255 and 0..2.
        LossCase{"a_gap_across_the_wrap", {F(250), F(3)}, 8, 0, 100.0 * 8 / 10},
        // The same frame twice: a repeat, not 255 lost; 3 frames of which 2 were sent.
        LossCase{"repeated", {F(7), F(7), F(8)}, 0, 1, 0.0},
        // 7 twice, 8 lost, 9: 3 sent (7, 8, 9), 1 lost; the repeat is not a frame sent.
        LossCase{"repeated_and_lost", {F(7), F(7), F(9)}, 1, 1, 100.0 * 1 / 3},
        // The same sequence number, another frame: (7 - 7 - 1) mod 256 = 255 lost, as the
        // reference libraries count it.
        LossCase{"same_sequence_another_frame", {F(7), F(7, 1, 1, 0, 0x4321)}, 255, 0, 100.0 * 255 / 257},
        LossCase{"same_sequence_another_id", {F(7), F(7, 1, 1, 30)}, 255, 0, 100.0 * 255 / 257},
        // Each system and component counts on its own: interleaved, neither lost anything.
        LossCase{"sources_apart", {F(0, 1, 1), F(100, 2, 1), F(1, 1, 1), F(101, 2, 1), F(50, 1, 2), F(2, 1, 1), F(51, 1, 2)}, 0, 0, 0.0},
        // The first frame of a source says nothing of what came before it.
        LossCase{"first_frame", {F(200)}, 0, 0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Loss, IsKeptPerSource) {
    mavlink::LinkStats stats;
    for (const auto& f : {F(0, 1, 1), F(3, 1, 1), F(10, 2, 5), F(11, 2, 5), F(11, 2, 5)})
        stats.Good(mavlink::LinkStats::kNoFlow, f, nullptr, mavlink::LinkStats::kNoTime);
    const auto sources = stats.Sources();
    ASSERT_EQ(sources.size(), 2U);
    EXPECT_EQ(sources.at(0x0101).frames, 2U);
    EXPECT_EQ(sources.at(0x0101).lost, 2U);
    EXPECT_EQ(sources.at(0x0205).frames, 3U);
    EXPECT_EQ(sources.at(0x0205).repeated, 1U);
    EXPECT_EQ(sources.at(0x0205).lost, 0U);
}

mavlink::FlowKey Flow(std::uint16_t port) {
    mavlink::FlowKey key;
    key.source.address = {10, 0, 0, 1};
    key.source.port = port;
    key.destination.address = {10, 0, 0, 2};
    key.destination.port = 14550;
    return key;
}

// One system heard over two flows: each flow keeps its own sequence, so that two copies of a
// stream do not look like loss; the flow that lost frames says so.
TEST(Loss, IsKeptPerFlow) {
    mavlink::LinkStats stats;
    const std::uint32_t a = stats.FlowIndex(Flow(1)), b = stats.FlowIndex(Flow(2));
    EXPECT_EQ(stats.FlowIndex(Flow(1)), a);
    for (std::uint8_t seq = 0; seq < 5; ++seq) {
        stats.Good(a, F(seq), nullptr, mavlink::LinkStats::kNoTime);
        if (seq != 2) stats.Good(b, F(seq), nullptr, mavlink::LinkStats::kNoTime);
    }
    ASSERT_EQ(stats.Flows().size(), 2U);
    EXPECT_EQ(stats.Flows()[0].count.frames, 5U);
    EXPECT_EQ(stats.Flows()[0].count.lost, 0U);
    EXPECT_EQ(stats.Flows()[1].count.frames, 4U);
    EXPECT_EQ(stats.Flows()[1].count.lost, 1U);
    EXPECT_EQ(stats.Total().frames, 9U);
    EXPECT_EQ(stats.Total().lost, 1U);
}

TEST(Loss, FlowsPastTheLimitAreCountedTogether) {
    mavlink::LinkStats stats;
    for (std::uint32_t i = 0; i < mavlink::LinkStats::kMaxFlows; ++i)
        ASSERT_EQ(stats.FlowIndex(Flow(static_cast<std::uint16_t>(i))), i);
    const std::uint32_t other = stats.FlowIndex(Flow(60000));
    EXPECT_EQ(other, mavlink::LinkStats::kOtherFlow);
    stats.Good(other, F(0), nullptr, mavlink::LinkStats::kNoTime);
    stats.Good(other, F(2), nullptr, mavlink::LinkStats::kNoTime);
    EXPECT_EQ(stats.OtherFlows().frames, 2U);
    EXPECT_EQ(stats.OtherFlows().lost, 1U);
}

TEST(Messages, CountsCausesAndRates) {
    mavlink::MessageInfo heartbeat{0, "HEARTBEAT", 50, 9, 9, {}};
    mavlink::LinkStats stats;
    constexpr std::uint64_t t0 = 1714564800ULL * 1000000ULL;
    // Three heartbeats over one second: 2 Hz.
    stats.Good(mavlink::LinkStats::kNoFlow, F(0), &heartbeat, t0);
    stats.Good(mavlink::LinkStats::kNoFlow, F(1), &heartbeat, t0 + 500'000);
    stats.Good(mavlink::LinkStats::kNoFlow, F(2), &heartbeat, t0 + 1'000'000);
    stats.BadCrc(F(3).header, &heartbeat, mavlink::Cause::Damaged);
    stats.BadCrc(F(4).header, &heartbeat, mavlink::Cause::TrimmedPayload);
    stats.BadCrc(F(5).header, &heartbeat, mavlink::Cause::Damaged);
    stats.Truncated(F(6).header, &heartbeat);
    stats.UnknownId(F(0, 1, 1, 77).header);
    stats.UnknownId(F(1, 1, 1, 77).header);
    stats.Time(t0 + 2'000'000);

    const auto& messages = stats.Messages();
    ASSERT_EQ(messages.size(), 2U);
    const mavlink::MessageCount& hb = messages.at(0);
    EXPECT_EQ(hb.message, &heartbeat);
    EXPECT_EQ(hb.ok, 3U);
    EXPECT_EQ(hb.badCrc[mavlink::kCauseDamaged], 2U);
    EXPECT_EQ(hb.badCrc[mavlink::kCauseTrimmedPayload], 1U);
    EXPECT_EQ(hb.bad(), 3U);
    EXPECT_EQ(hb.truncated, 1U);
    EXPECT_EQ(hb.first, t0);
    EXPECT_EQ(hb.last, t0 + 1'000'000);
    ASSERT_TRUE(hb.RateHz());
    EXPECT_DOUBLE_EQ(*hb.RateHz(), 2.0);
    EXPECT_EQ(messages.at(77).unknown, 2U);
    EXPECT_EQ(messages.at(77).message, nullptr);
    EXPECT_FALSE(messages.at(77).RateHz()) << "no times, no rate";
    EXPECT_EQ(stats.first(), t0);
    EXPECT_EQ(stats.last(), t0 + 2'000'000);
}

TEST(Messages, NoRateFromOneFrameOrOneInstant) {
    mavlink::LinkStats stats;
    stats.Good(mavlink::LinkStats::kNoFlow, F(0, 1, 1, 5), nullptr, 1000);
    stats.Good(mavlink::LinkStats::kNoFlow, F(0, 1, 1, 6), nullptr, 1000);
    stats.Good(mavlink::LinkStats::kNoFlow, F(1, 1, 1, 6), nullptr, 1000);
    EXPECT_FALSE(stats.Messages().at(5).RateHz());
    EXPECT_FALSE(stats.Messages().at(6).RateHz());
}

TEST(Messages, IdsPastTheLimitAreCountedTogether) {
    mavlink::LinkStats stats;
    for (std::uint32_t id = 0; id < mavlink::LinkStats::kMaxIds + 3; ++id) stats.UnknownId(F(0, 1, 1, id * 4093).header);
    EXPECT_EQ(stats.Messages().size(), mavlink::LinkStats::kMaxIds);
    EXPECT_EQ(stats.OtherIds().unknown, 3U);
}

TEST(Signatures, AreCountedPerLink) {
    mavlink::LinkStats stats;
    stats.Signature(0, mavlink::SignatureVerdict::Good, false);
    stats.Signature(0, mavlink::SignatureVerdict::Good, true);
    stats.Signature(0, mavlink::SignatureVerdict::Bad, false);
    stats.Signature(3, mavlink::SignatureVerdict::Unchecked, false);
    ASSERT_EQ(stats.Signatures().size(), 2U);
    EXPECT_EQ(stats.Signatures().at(0).good, 2U);
    EXPECT_EQ(stats.Signatures().at(0).bad, 1U);
    EXPECT_EQ(stats.Signatures().at(0).replays, 1U);
    EXPECT_EQ(stats.Signatures().at(3).unchecked, 1U);
}

// A total over two captures: counts add up, times span both, and the sequence of one capture
// does not run on into the next.
TEST(Totals, AddCapturesTogether) {
    mavlink::MessageInfo heartbeat{0, "HEARTBEAT", 50, 9, 9, {}};
    mavlink::LinkStats first, second, total;
    first.Good(mavlink::LinkStats::kNoFlow, F(0), &heartbeat, 100);
    first.Good(mavlink::LinkStats::kNoFlow, F(2), &heartbeat, 200);
    second.Good(mavlink::LinkStats::kNoFlow, F(9), &heartbeat, 50);
    second.Good(second.FlowIndex(Flow(7)), F(9, 3, 1), &heartbeat, 300);
    second.Signature(1, mavlink::SignatureVerdict::Bad, false);
    total.Add(first);
    total.Add(second);
    EXPECT_EQ(total.Total().frames, 4U);
    EXPECT_EQ(total.Total().lost, 1U);
    EXPECT_EQ(total.Messages().at(0).ok, 4U);
    EXPECT_EQ(total.Messages().at(0).first, 50U);
    EXPECT_EQ(total.Messages().at(0).last, 300U);
    EXPECT_EQ(total.first(), 50U);
    EXPECT_EQ(total.last(), 300U);
    ASSERT_EQ(total.Flows().size(), 1U);
    EXPECT_EQ(total.Flows()[0].count.frames, 1U);
    EXPECT_EQ(total.Signatures().at(1).bad, 1U);
    EXPECT_EQ(total.Sources().at(0x0101).frames, 3U);
    EXPECT_EQ(total.Sources().at(0x0301).frames, 1U);
}

}  // namespace
