// MAVLink 2 signatures: known answers from an independent computation
// (mavlink_signing_reference.py, Python's hashlib), a wrong key, frames changed after signing,
// replayed time stamps, and keys given as hex or in files, malformed or readable by others.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <variant>
#include <vector>

#include "mavlink/signing.h"
#include "mavlink_fixture.h"
#include "scratch_folder.h"

using namespace mavlink_fixture;

namespace {

// The key that signed every reference block; cases built from hex, raw bytes or files must verify
// kReferenceFrame with it.
const std::string kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// Differs from kKeyHex only in its last two hex digits, so any part of the key the signature
// failed to depend on would show as a wrong block verifying.
const std::string kWrongKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e20";
// 2024-05-01T12:00:00Z in units of 10 µs since 2015-01-01.
constexpr std::uint64_t kT0 = 29449440000000ULL;

// Only for hex that must parse: std::get throws std::bad_variant_access if FromHex returned its
// error string instead of a key.
mavlink::SecretKey Key(const std::string& hex) { return std::get<mavlink::SecretKey>(mavlink::SecretKey::FromHex(hex)); }

// Views the string's bytes without copying, so the span is valid only while the string lives; a
// temporary passed in, as with good.substr below, lasts until the end of the full expression that
// uses it.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One frame signed by the reference script, with the blocks its two keys give.
struct SignedCase {
    const char* name;
    std::string frame;     // signed with a placeholder block
    std::string frameHex;  // the frame without its block, as the reference built it
    std::string good;      // the block the key gives
    std::string wrong;     // the block the wrong key gives
    // linkId and timestamp are what ReadSignatureBlock must read back from the good block.
    std::uint8_t linkId;
    std::uint64_t timestamp;
};

// Makes gtest print the case name rather than dumping the struct's bytes.
void PrintTo(const SignedCase& c, std::ostream* os) { *os << c.name; }

// Heartbeat frame with the signed flag set, so Build adds a placeholder block; seq and sys differ
// between cases so that no two frames are alike.
FrameParts SignedHeartbeat(std::uint8_t seq, std::uint8_t sys = 1) {
    FrameParts parts{2, kHeartbeat.id, HeartbeatPayload(), kHeartbeat.crcExtra, seq, sys};
    parts.sign = true;
    return parts;
}
// As SignedHeartbeat but for the lab sample message, leaving the system id to FrameParts' default.
FrameParts SignedSample(std::uint8_t seq) {
    FrameParts parts{2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, seq};
    parts.sign = true;
    return parts;
}

// Each frame here must match its frameHex byte for byte, or the blocks, which were computed over
// frameHex, would not apply to it.
const SignedCase kSigned[] = {
    {"heartbeat_link0", Build(SignedHeartbeat(0)), "fd0901000001010000001000000002038104032acc",
     "0000f868bbc81a1dc3e0fdaee8", "0000f868bbc81a98acc346a658", 0, kT0},
    {"heartbeat_link0_later", Build(SignedHeartbeat(1)), "fd0901000101010000001000000002038104033a42",
     "0001f868bbc81aef5397fa75ea", "0001f868bbc81addbbe1c61761", 0, kT0 + 1},
    {"sample_link1", Build(SignedSample(2)),
     "fd130100020101c800003132333435363738393a3b3c3d3e3f4041424360c2", "0178e468bbc81a321dcace6201",
     "0178e468bbc81aca2bfd28abd4", 1, kT0 - 5000},
    {"heartbeat_sys2_link0", Build(SignedHeartbeat(3, 2)), "fd090100030201000000100000000203810403758e",
     "00f9f768bbc81a36238399d47c", "00f9f768bbc81ae115bc7a2740", 0, kT0 - 7},
};

// Lower-case hex, two digits per byte, high half first: byte 0xfd becomes 253 after the cast, 253
// >> 4 = 15 gives 'f' and 253 & 15 = 13 gives 'd'. The cast keeps a signed char from indexing
// before digits.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

class KnownSignatures : public ::testing::TestWithParam<SignedCase> {};

TEST_P(KnownSignatures, CheckWithTheirKeyOnly) {
    const SignedCase& c = GetParam();
    // The frame the test builds is the one the reference signed.
    ASSERT_EQ(Hex(c.frame.substr(0, c.frame.size() - 13)), c.frameHex);
    // Each block is put on the same frame, so the two frames differ only in their 13-byte MAVLink
    // 2 signature block.
    const std::string good = WithSignatureBlock(c.frame, c.good);
    const std::string wrong = WithSignatureBlock(c.frame, c.wrong);
    // The four checks cross both keys with both blocks: each block must verify under the key that
    // made it and no other, which a Verifies that ignored the key, or always answered the same,
    // would not pass.
    EXPECT_TRUE(Key(kKeyHex).Verifies(Bytes(good)));
    EXPECT_FALSE(Key(kWrongKeyHex).Verifies(Bytes(good))) << "a wrong key";
    EXPECT_FALSE(Key(kKeyHex).Verifies(Bytes(wrong)));
    EXPECT_TRUE(Key(kWrongKeyHex).Verifies(Bytes(wrong)));

    // The block is the last 13 bytes of the frame, so the pointer is its first byte.
    const mavlink::SignatureBlock block = mavlink::ReadSignatureBlock(Bytes(good).data() + good.size() - 13);
    EXPECT_EQ(block.linkId, c.linkId);
    EXPECT_EQ(block.timestamp, c.timestamp);
}

// Every byte that the signature covers is covered: a change to any of them, the start byte
// and the time stamp included, makes it fail; the signature value itself is what is compared.
TEST_P(KnownSignatures, FailOnAnyChangeToWhatTheyCover) {
    const SignedCase& c = GetParam();
    const std::string good = WithSignatureBlock(c.frame, c.good);
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string changed = good;
        // Flipping the low bit changes the byte by one value; the loop runs to the end, so the
        // signature bytes themselves are changed too.
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_FALSE(Key(kKeyHex).Verifies(Bytes(changed))) << "byte " << i << " changed";
    }
    // Dropping the last byte leaves a frame one byte short of a full block, which must be refused
    // rather than read past its end.
    EXPECT_FALSE(Key(kKeyHex).Verifies(Bytes(good.substr(0, good.size() - 1)))) << "cut short";
}

// The name generator makes each test's name end in the case name, for example
// Reference/KnownSignatures.CheckWithTheirKeyOnly/heartbeat_link0.
INSTANTIATE_TEST_SUITE_P(Reference, KnownSignatures, ::testing::ValuesIn(kSigned),
                         [](const auto& info) { return std::string(info.param.name); });

// Streams are told apart by link id, system and component; a time stamp that does not go
// forward on its stream is a replay, counted on its link, and leaves the stream's last time as
// it was.
TEST(ReplayTracker, CountsTimeStampsThatGoBackPerStream) {
    using V = mavlink::ReplayTracker::Verdict;
    mavlink::ReplayTracker tracker;
    // link, sys and comp pick the stream; last is the stream's time stamp before this step, 0 when
    // the stream is new.
    struct Step {
        std::uint8_t link, sys, comp;
        std::uint64_t timestamp;
        V verdict;
        std::uint64_t last;
    };
    // Traced for stream (0,1,1): kT0, then kT0 + 1 is Later; kT0 and kT0 + 1 again are both Replay
    // and last stays kT0 + 1; kT0 + 2 is then Later against kT0 + 1.
    const Step steps[] = {
        {0, 1, 1, kT0, V::First, 0},
        {0, 1, 1, kT0 + 1, V::Later, kT0},
        {1, 1, 1, kT0 - 5000, V::First, 0},  // another link: its own stream
        {0, 2, 1, kT0 - 7, V::First, 0},     // another system
        {0, 1, 2, kT0 - 7, V::First, 0},     // another component
        {0, 1, 1, kT0, V::Replay, kT0 + 1},  // back
        {0, 1, 1, kT0 + 1, V::Replay, kT0 + 1},  // the same time stamp again
        {0, 1, 1, kT0 + 2, V::Later, kT0 + 1},   // the replays did not move the stream on
        {1, 1, 1, kT0 - 5001, V::Replay, kT0 - 5000},
    };
    for (const Step& s : steps) {
        const auto result = tracker.Check(s.link, s.sys, s.comp, s.timestamp);
        EXPECT_EQ(result.verdict, s.verdict) << int(s.link) << " " << int(s.sys) << " " << s.timestamp;
        EXPECT_EQ(result.last, s.last) << int(s.link) << " " << int(s.sys) << " " << s.timestamp;
    }
    // Link 0 saw two replays and link 1 one; link 2 never appeared and counts 0.
    EXPECT_EQ(tracker.replays(0), 2U);
    EXPECT_EQ(tracker.replays(1), 1U);
    EXPECT_EQ(tracker.replays(2), 0U);
}

TEST(ReplayTracker, StreamsPastTheCapAreNotTracked) {
    mavlink::ReplayTracker tracker;
    // i is split into link (i >> 16), system (i >> 8) and component (i), each cut to a byte, so i
    // = 263 gives (0, 1, 7); each i below 2^24 gives a new triple, all with time stamp 5, and i =
    // 7 gives the stream (0, 0, 7) checked last.
    for (std::uint32_t i = 0; i < mavlink::ReplayTracker::kMaxStreams; ++i)
        ASSERT_EQ(tracker.Check(static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 5).verdict,
                  mavlink::ReplayTracker::Verdict::First);
    // (1, 0, 0) is i = 65536, so this expects kMaxStreams to be at most 65536, or that stream
    // would already be tracked.
    EXPECT_EQ(tracker.Check(1, 0, 0, 5).verdict, mavlink::ReplayTracker::Verdict::Untracked);
    // One stream refused so far; the later check of (0, 0, 7) repeats time stamp 5 and is a
    // Replay, not Untracked.
    EXPECT_EQ(tracker.untracked(), 1U);
    // The streams already followed still are.
    EXPECT_EQ(tracker.Check(0, 0, 7, 5).verdict, mavlink::ReplayTracker::Verdict::Replay);
}

// The frame that the key of each case must verify.
const std::string kReferenceFrame = WithSignatureBlock(kSigned[0].frame, kSigned[0].good);

struct HexCase {
    const char* name;
    std::string text;
    std::string error;  // empty: a key that verifies the reference frame
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class KeyFromHex : public ::testing::TestWithParam<HexCase> {};

// A key that parses is judged by verifying the reference frame, not by its bytes; a refusal must
// match the message exactly, which gives counts and positions but never the text it was given.
TEST_P(KeyFromHex, IsReadOrRefusedWithoutRepeatingIt) {
    const HexCase& c = GetParam();
    const auto key = mavlink::SecretKey::FromHex(c.text);
    if (c.error.empty()) {
        // The streamed message is built only when the assertion fails, when the variant holds the
        // string, so std::get cannot throw here.
        ASSERT_TRUE(std::holds_alternative<mavlink::SecretKey>(key)) << std::get<std::string>(key);
        EXPECT_TRUE(std::get<mavlink::SecretKey>(key).Verifies(Bytes(kReferenceFrame)));
        return;
    }
    ASSERT_TRUE(std::holds_alternative<std::string>(key));
    EXPECT_EQ(std::get<std::string>(key), c.error);
}

// Spaces, line breaks and upper case are accepted; positions in the messages count from 1, so the
// x of "0x", at index 1, is character 2, and the g put at index 40 is character 41.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeyFromHex,
    ::testing::Values(
        HexCase{"lower_case", kKeyHex, ""},
        HexCase{"upper_case", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", ""},
        HexCase{"spaced_and_broken_into_lines", "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f\n", ""},
        HexCase{"empty", "", "the key has 0 hex digits; a key is 64 hex digits (32 bytes)"},
        HexCase{"one_digit_short", kKeyHex.substr(1), "the key has 63 hex digits; a key is 64 hex digits (32 bytes)"},
        HexCase{"one_digit_long", kKeyHex + "0", "the key has 65 hex digits; a key is 64 hex digits (32 bytes)"},
        HexCase{"with_0x", "0x" + kKeyHex.substr(2),
                "the key has a character that is not a hex digit (character 2); a key is 64 hex digits (32 bytes)"},
        HexCase{"a_letter_past_f", kKeyHex.substr(0, 40) + "g" + kKeyHex.substr(41),
                "the key has a character that is not a hex digit (character 41); a key is 64 hex digits (32 bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileCase {
    const char* name;
    std::string bytes;
    mode_t mode;
    std::string error;    // empty: a key that verifies the reference frame
    // Expected warning text, empty when none is expected; both it and error are compared exactly.
    std::string warning;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// Bytes 0 to 31; the cases expect this raw key to verify the reference frame just as kKeyHex does.
std::string RawKey() {
    std::string raw;
    for (int i = 0; i < 32; ++i) raw += static_cast<char>(i);
    return raw;
}

class KeyFromFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(KeyFromFile, IsReadOrRefused) {
    const FileCase& c = GetParam();
    // A fresh folder per case, so one case's file cannot be read by another.
    const testing_support::ScratchFolder folder("mavlink_key");
    const std::string path = (folder.path() / "key").string();
    WriteFile(path, c.bytes);
    // The mode is set after writing, so the case's mode holds whatever the process umask is.
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const mavlink::KeyFile result = mavlink::SecretKey::FromFile(path);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.warning, c.warning);
    // A key comes back exactly when there is no error, even when a warning is given.
    if (c.error.empty()) {
        ASSERT_TRUE(result.key.has_value());
        EXPECT_TRUE(result.key->Verifies(Bytes(kReferenceFrame)));
    } else {
        EXPECT_FALSE(result.key.has_value());
    }
}

const std::string kReadableByOthers =
    "warning: the key file is readable by others (mode 0644): whoever reads it can sign frames; chmod go-rwx it";

// Only read bits for group or others warn: 0622 gives none. Input that is not exactly 32 raw bytes
// is read as hex, so a leading byte 0 fails at character 1. 4096 bytes (4032 spaces and 64 digits)
// is the longest accepted; 4097 is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, KeyFromFile,
    ::testing::Values(
        FileCase{"raw_32_bytes", RawKey(), 0600, "", ""},
        FileCase{"hex_with_a_line_break", kKeyHex + "\n", 0600, "", ""},
        FileCase{"hex_in_pairs_over_lines", "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\r\n10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f\r\n", 0400, "", ""},
        FileCase{"readable_by_others", kKeyHex + "\n", 0644, "", kReadableByOthers},
        FileCase{"readable_by_its_group", RawKey(), 0640, "",
                 "warning: the key file is readable by its group (mode 0640): whoever reads it can sign frames; chmod go-rwx it"},
        // Group or others may write but not read it: nothing is given away.
        FileCase{"writable_by_others_only", RawKey(), 0622, "", ""},
        FileCase{"raw_with_a_line_break", RawKey() + "\n", 0600,
                 "the key file has a character that is not a hex digit (character 1); a key file holds 64 hex digits or 32 raw bytes", ""},
        FileCase{"raw_31_bytes", RawKey().substr(1), 0600,
                 "the key file has a character that is not a hex digit (character 1); a key file holds 64 hex digits or 32 raw bytes", ""},
        FileCase{"half_a_key_in_hex", kKeyHex.substr(0, 32), 0600,
                 "the key file has 32 hex digits; a key file holds 64 hex digits or 32 raw bytes", ""},
        FileCase{"hex_one_digit_short", kKeyHex.substr(1) + "\n", 0600,
                 "the key file has 63 hex digits; a key file holds 64 hex digits or 32 raw bytes", ""},
        FileCase{"empty", "", 0600, "the key file has 0 hex digits; a key file holds 64 hex digits or 32 raw bytes", ""},
        FileCase{"too_long", std::string(4097, '0'), 0600,
                 "the key file is too long (more than 4096 bytes); a key file holds 64 hex digits or 32 raw bytes", ""},
        FileCase{"as_long_as_can_be", std::string(4096 - 64, ' ') + kKeyHex, 0600, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened reports the system's text for the failure, not a message about the
// key's format.
TEST(KeyFromFile, MissingFileSaysWhy) {
    const auto result = mavlink::SecretKey::FromFile("/nonexistent/key");
    EXPECT_EQ(result.error, "No such file or directory");
    EXPECT_FALSE(result.key.has_value());
}

}  // namespace
