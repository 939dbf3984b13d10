// The real mavcheck binary: tables (--crc-extra), captures from files and from
// standard input, every report style and option, exit codes, and bad input that must end in a
// clear message and a bounded run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "mavlink_fixture.h"
#include "run_program.h"
#include "scratch_folder.h"

#ifndef CRC16_SANITIZE
// Lets the build pass CRC16_SANITIZE as a nonzero value for sanitizer builds; without it, the
// memory-bounded tests run with their address-space limits, and with it one is skipped and the
// other runs without a limit.
#define CRC16_SANITIZE 0
#endif

namespace fs = std::filesystem;
using namespace mavlink_fixture;
using Result = testing_support::RunResult;
using testing_support::ShellWord;

namespace {

// The hint that ends every usage error; the expected stderr of those cases is the specific message
// followed by this line, so a change of wording here must match the program's.
const std::string kTryHelp = "Try 'mavcheck --help' for more information.\n";

// A v2 heartbeat of 21 bytes on the wire (10 of header, 9 of payload, 2 of CRC), as the offsets in
// the reports show: the frame after it always starts at offset 21.
const std::string kHb = Heartbeat();
// A v2 LAB_SAMPLE with its 19-byte payload, sequence 1 and the table's CRC_EXTRA: 10 + 19 + 2 = 31
// bytes, so after a heartbeat it spans offsets 21 to 52.
const std::string kSample = Build({2, kLabSample.id, SamplePayload(), kLabSample.crcExtra, 1});

// A heartbeat, a sample, a sample trimmed after its CRC, a heartbeat: the README's example.
const std::string kTrimmedCapture = Heartbeat(2, 0) + kSample +
                                    Trimmed(Build({2, kLabSample.id, SamplePayload(3), kLabSample.crcExtra, 2}), 3) +
                                    Heartbeat(2, 3);
// Its report; the CRC values from an independent computation.
const std::string kTrimmedReport =
    "capture.raw:0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
    "capture.raw:21: OK: v2 LAB_SAMPLE (200) seq 1 sys 1/1 len 19\n"
    "capture.raw:52: bad CRC: v2 LAB_SAMPLE (200) seq 2 sys 1/1 len 16: wire 0xD9B2, expected 0xC1EE; matches with 3 "
    "trailing zero bytes put back, len 19 (the payload was trimmed after its CRC was computed)\n"
    "capture.raw:80: OK: v2 HEARTBEAT (0) seq 3 sys 1/1 len 9\n";
// The link's summary: the damaged seq 2 is lost to the receiver, 1 of 4 frames sent.
const std::string kTrimmedSummary =
    "capture.raw: system 1/1: 3 frames, 1 lost (25.00 %)\n"
    "capture.raw: HEARTBEAT (0): 2 frames\n"
    "capture.raw: LAB_SAMPLE (200): 1 frame, 1 bad CRC (1 trimmed payload)\n"
    "capture.raw: 3 frames OK (v1 0, v2 3, signed 0), 1 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs\n";

const std::string kTable =
    "0\tHEARTBEAT\t50\t9\t9\n"
    "200\tLAB_SAMPLE\t117\t14\t19\n"
    "201\tLAB_LABEL\t147\t25\t25\n"
    "202\tLAB_EMPTY\t10\t0\t1\n"
    "203\tLAB_MANY\t23\t45\t45\n"
    "1193046\tLAB_WIDE\t204\t19\t19\n";

// Base fixture for every test here: each test gets a new fixture object, hence its own folder_,
// with the dialects and the two standard captures written before the test body runs.
class MavcheckCommand : public ::testing::Test {
protected:
    // Declared before dir_ so it is constructed first; dir_ is a reference into it, and swapping
    // the two declarations would bind dir_ to an unconstructed object.
    const testing_support::ScratchFolder folder_{"mavcheck"};
    // A reference, not a copy, so it stays valid only as long as folder_; the helpers below run
    // the program with this as its working folder, which is why plain names like "lab.xml"
    // resolve.
    const fs::path& dir_ = folder_.path();

    // Base.xml is written as well as lab.xml because the dialect's definitions can point there:
    // the conflict message below names base.xml as where LAB_SAMPLE is defined. Derived fixtures
    // call this first and then add their own files.
    void SetUp() override {
        Write("base.xml", kBaseXml);
        Write("lab.xml", kLabXml);
        Write("capture.raw", kTrimmedCapture);
        // Good.raw holds a v2 heartbeat (seq 0), the sample (seq 1) and a v1 heartbeat (seq 0), so
        // it is all good by CRC, yet its sequence jumps back, which gives the 254 lost in
        // kGoodSummary.
        Write("good.raw", kHb + kSample + Heartbeat(1));
    }
    // Names are relative to the scratch folder, so a name may hold spaces, quotes, newlines or a
    // non-UTF-8 byte, as NamesAsTheyAreForScripts needs.
    void Write(const std::string& name, const std::string& bytes) const { WriteFile(dir_ / name, bytes); }

    // mavcheck in the scratch folder with `args` and `input` on standard input; `redirections`
    // override the usual ones (">/dev/full").
    Result Run(const std::vector<std::string>& args, const std::string& input = "",
               const std::string& redirections = "") const {
        // The empty fourth member sits between the input and the redirections; the output, error
        // text and exit code come back in one Result for exact comparison.
        return testing_support::RunProgram(dir_, {MAVCHECK_PATH, args, input, "", redirections});
    }
    // A shell command in the scratch folder, where {mavcheck} stands for the program.
    Result Shell(std::string command) const {
        // Only the first "{mavcheck}" is replaced. A command without it makes find return npos,
        // and replace then throws std::out_of_range, so every Shell command must contain it once.
        const std::string placeholder = "{mavcheck}";
        command.replace(command.find(placeholder), placeholder.size(), ShellWord(MAVCHECK_PATH));
        // Runs through sh -c so pipes, ulimit and 2>&1 in the command work; the program's path is
        // inserted quoted by ShellWord so a path with spaces stays one word.
        return testing_support::RunProgram(dir_, {"sh", {"-c", command}, "", "", ""});
    }
};

TEST_F(MavcheckCommand, CrcExtraPrintsTheTableById) {
    // The files are given out of id order (lab.xml before base.xml) yet the table comes out sorted
    // by id.
    const Result r = Run({"--crc-extra", "lab.xml", "base.xml"});
    EXPECT_EQ(r.out, kTable);
    // A clean run writes nothing to stderr and exits 0; the include cycle case below shows a
    // warning also leaves the exit at 0.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit, 0);
}

// Every array length as \xNN, also those that are printable characters (50 is '2', 126 is '~');
// the CRC_EXTRA from the independent computation.
TEST_F(MavcheckCommand, VerboseWritesEveryArrayLengthEscaped) {
    // 50 and 126 are chosen so the escaped lengths would otherwise be printable characters; the
    // message's longest and shortest length are both 50 + 126 = 176.
    Write("note.xml", R"(<mavlink><messages><message id="210" name="LAB_NOTE">
<field type="char[50]" name="note"/><field type="uint8_t[126]" name="pad"/></message></messages></mavlink>)");
    const Result r = Run({"--crc-extra", "-v", "note.xml"});
    // The -v column follows the table: the message name, then "type name " per field with an
    // array's length as one \xNN byte escape right after the name, no space before the next type.
    EXPECT_EQ(r.out, "210\tLAB_NOTE\t173\t176\t176\tLAB_NOTE char note \\x32uint8_t pad \\x7E\n");
    EXPECT_EQ(r.exit, 0);
}

// Shows the field order the CRC_EXTRA is computed over: larger types first (LAB_MANY's floats,
// then uint16_t, then uint8_t), and within one size the order of the XML.
TEST_F(MavcheckCommand, VerboseAddsTheTextEachCrcExtraIsComputedOver) {
    const Result r = Run({"--crc-extra", "-v", "lab.xml"});
    // Each line ends with a space after the last field (or after the name for LAB_EMPTY, which has
    // no fields), except where an array escape ends it, as LAB_WIDE's "flags \x03" does.
    EXPECT_EQ(r.out,
              "0\tHEARTBEAT\t50\t9\t9\tHEARTBEAT uint32_t custom_mode uint8_t type uint8_t autopilot uint8_t base_mode "
              "uint8_t system_status uint8_t mavlink_version \n"
              "200\tLAB_SAMPLE\t117\t14\t19\tLAB_SAMPLE float pressure int32_t altitude int16_t temperature uint16_t "
              "humidity uint8_t state int8_t trend \n"
              "201\tLAB_LABEL\t147\t25\t25\tLAB_LABEL uint16_t channels \\x04char label \\x10uint8_t count \n"
              "202\tLAB_EMPTY\t10\t0\t1\tLAB_EMPTY \n"
              "203\tLAB_MANY\t23\t45\t45\tLAB_MANY float f02 float f05 float f08 float f11 float f14 float f17 uint16_t "
              "f00 uint16_t f03 uint16_t f06 uint16_t f09 uint16_t f12 uint16_t f15 uint16_t f18 uint8_t f01 uint8_t f04 "
              "uint8_t f07 uint8_t f10 uint8_t f13 uint8_t f16 uint8_t f19 \n"
              "1193046\tLAB_WIDE\t204\t19\t19\tLAB_WIDE uint64_t stamp double value uint8_t flags \\x03\n");
    EXPECT_EQ(r.exit, 0);
}

using Case = testing_support::CommandCase;

// Table-driven cases of one run each: name, arguments, standard input, then the exact stdout,
// stderr and exit code expected. SetUp adds the odd files those cases read.
class Mavcheck : public MavcheckCommand, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        // The base files come first so the cases can use both sets of files.
        MavcheckCommand::SetUp();
        // Ten bytes that are not XML, with an embedded NUL, which is why the length is given to
        // the string constructor; the parser must reject it at 1:1.
        Write("binary.xml", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10));
        Write("my dialect.xml", "<mavlink>\n<messages>\n<message id=\"5\" name=\"X\">\n<field type=\"uint9_t\" name=\"a\"/>\n</message>\n</messages>\n</mavlink>\n");
        Write("a.xml", "<mavlink><include>b.xml</include></mavlink>");
        Write("b.xml", "<mavlink>\n<include>a.xml</include>\n</mavlink>");
        Write("table.tsv", kTable);
        // Same id, name and lengths as the dialect but CRC_EXTRA 227 instead of 117, so giving
        // both must end in a conflict error.
        Write("wrong.tsv", "200\tLAB_SAMPLE\t227\t14\t19\n");
        // A v2 frame of id 77, which no dialect here defines, between two known heartbeats; it
        // counts as an unknown id, not as a bad CRC.
        Write("unknown.raw", kHb + Build({2, 77, "abc", 99}) + kHb);
        // Two stray bytes between two heartbeats: one garbage run of 2 bytes at offset 21.
        Write("garbage.raw", kHb + "\x01\x02" + kHb);
        // Two records 3 µs apart (kMay2024 + 1 and + 4); each record is an 8-byte stamp and a
        // 21-byte frame, so the frames start at 8 and 8 + 29 = 37.
        Write("capture.tlog", TlogRecord(kMay2024 + 1, kHb) + TlogRecord(kMay2024 + 4, kHb));
        // Cut from a longer .tlog, 3 bytes into a time stamp; and cut 5 bytes into its last one.
        Write("middle.tlog",
              Big(kMay2024 + 1, 8).substr(5) + kHb + TlogRecord(kMay2024 + 4, kHb) + TlogRecord(kMay2024 + 9, kHb));
        // One whole 29-byte record, then the first 5 bytes of a stamp at offset 29: reported as
        // "needs 8, has 5".
        Write("cut.tlog", TlogRecord(kMay2024 + 1, kHb) + Big(kMay2024 + 4, 8).substr(0, 5));
        // Captured on an Ethernet interface and a raw IP one at once.
        Write("two links.pcapng", Pcapng()
                                      .Section()
                                      .Interface(kLinkEthernet)
                                      .Interface(kLinkRaw)
                                      .Enhanced(1, IPv4(Udp(kHb)))
                                      .Enhanced(0, Ethernet(IPv4(Udp(kSample)), 0x0800))
                                      .Enhanced(1, IPv4(Udp(Damaged(kHb))))
                                      .bytes());
        // 100 bytes that never form a frame: one garbage run and nothing checked.
        Write("noise.raw", std::string(100, '\x07'));
        // A TCP header too short to be one: neither a datagram nor a segment to read.
        Write("not_tcp.pcap", PcapFile(kLinkEthernet, {Ethernet(IPv4(std::string(20, '\x01') + kHb, 6), 0x0800)}));
        // Heartbeat seq 0, sample seq 1, heartbeat seq 2: no gap, so even --strict passes.
        Write("in_sequence.raw", Heartbeat(2, 0) + kSample + Heartbeat(2, 2));
        // 11 bytes of line noise that start like a v1 LAB_LABEL of len 2 (it needs 25).
        Write("line_noise.raw", kHb + std::string("\xFE\x02\x00\x01\x01\xC9\xAA\xBB\x5C\xDD\xFE", 11) + kHb);
        // The sample with a CRC computed under another CRC_EXTRA; the report says it would match
        // CRC_EXTRA 227, but as the only such frame it stays unconfirmed.
        Write("lone.raw", kHb + Build({2, kLabSample.id, SamplePayload(), kLabSampleRenamedCrcExtra, 1}) + kHb);
    }
};

// Each case's name, given by the lambda at the end of INSTANTIATE_TEST_SUITE_P, becomes the test's
// suffix, so names must be unique valid identifiers.
TEST_P(Mavcheck, Runs) {
    const Case& c = GetParam();
    // Runs with the default redirections; a case's input, when empty, gives an empty standard
    // input, which the standard-input cases rely on.
    const Result r = Run(c.args, c.input);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit, c.exit);
}

// Sequence 0, 1, then 0 again (from the v1 heartbeat): (0 - 1 - 1) mod 256 = 254 lost, of 257 sent.
const std::string kGoodSummary =
    "good.raw: system 1/1: 3 frames, 254 lost (98.83 %)\n"
    "good.raw: HEARTBEAT (0): 2 frames\n"
    "good.raw: LAB_SAMPLE (200): 1 frame\n"
    "good.raw: 3 frames OK (v1 1, v2 2, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs\n";
// Offsets 0, 21 and 52 follow from 21-byte heartbeats and the 31-byte sample; the summary after it
// is shared with the --quiet cases, where the three OK lines are left out.
const std::string kGoodReport =
    "good.raw:0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
    "good.raw:21: OK: v2 LAB_SAMPLE (200) seq 1 sys 1/1 len 19\n"
    "good.raw:52: OK: v1 HEARTBEAT (0) seq 0 sys 1/1 len 9\n" + kGoodSummary;

// In the trimmed capture, the third frame starts at 21 + 31 = 52 and is 10 + 16 + 2 = 28 bytes, so
// the last heartbeat starts at 80. Its loss is 1 of 4 sent, 25.00 %. In the quiet case the totals
// add each capture's loss, 254 + 1 = 255 of 6 + 255 = 261 sent, 97.70 %. In capture.tlog the one 4
// µs interval gives 1 / 0.000004 = 250000 Hz. In format_forced a .tlog read as raw turns each
// 8-byte stamp into garbage, at 0 and 29. A second "-" finds standard input already at its end, so
// it checks nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mavcheck,
    ::testing::Values(
        Case{"trimmed_payload_diagnosed", {"--dialect", "lab.xml", "capture.raw"}, "",
             kTrimmedReport + kTrimmedSummary, "", 1},
        Case{"all_good", {"--dialect=lab.xml", "good.raw"}, "", kGoodReport, "", 0},
        Case{"crc_table_as_dialect", {"--crc-table", "table.tsv", "good.raw"}, "", kGoodReport, "", 0},
        Case{"standard_input", {"--dialect", "lab.xml"}, kHb,
             "-:0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
             "-: system 1/1: 1 frame, 0 lost (0.00 %)\n"
             "-: HEARTBEAT (0): 1 frame\n"
             "-: 1 frame OK (v1 0, v2 1, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs\n",
             "", 0},
        Case{"standard_input_twice", {"--dialect", "lab.xml", "--quiet", "-", "-"}, kHb,
             "-: system 1/1: 1 frame, 0 lost (0.00 %)\n"
             "-: HEARTBEAT (0): 1 frame\n"
             "-: 1 frame OK (v1 0, v2 1, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs\n"
             "-: 0 frames OK (v1 0, v2 0, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs; "
             "nothing checked (no frame of a known id)\n"
             "total: system 1/1: 1 frame, 0 lost (0.00 %)\n"
             "total: HEARTBEAT (0): 1 frame\n"
             "total: 2 captures (0 unreadable): 1 frame OK (v1 0, v2 1, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, "
             "0 garbage bytes in 0 runs\n",
             "", 0},
        Case{"quiet", {"--dialect", "lab.xml", "--quiet", "good.raw", "capture.raw"}, "",
             kGoodSummary +
                 "capture.raw:52: bad CRC: v2 LAB_SAMPLE (200) seq 2 sys 1/1 len 16: wire 0xD9B2, expected 0xC1EE; matches with "
                 "3 trailing zero bytes put back, len 19 (the payload was trimmed after its CRC was computed)\n" +
                 kTrimmedSummary +
                 // Each capture's sequence on its own: 254 lost in one, 1 in the other.
                 "total: system 1/1: 6 frames, 255 lost (97.70 %)\n"
                 "total: HEARTBEAT (0): 4 frames\n"
                 "total: LAB_SAMPLE (200): 2 frames, 1 bad CRC (1 trimmed payload)\n"
                 "total: 2 captures (0 unreadable): 6 frames OK (v1 1, v2 5, signed 0), 1 bad CRC, 0 unknown id, "
                 "0 truncated, 0 garbage bytes in 0 runs\n",
             "", 1},
        Case{"status", {"--dialect", "lab.xml", "--status", "capture.raw", "missing.raw"}, "", "", "", 1},
        Case{"status_all_good", {"--dialect", "lab.xml", "--status", "good.raw"}, "", "", "", 0},
        Case{"unknown_id_passes", {"--dialect", "lab.xml", "--status", "unknown.raw"}, "", "", "", 0},
        Case{"unknown_id_fails_under_strict", {"--dialect", "lab.xml", "--status", "--strict", "unknown.raw"}, "",
             "", "", 1},
        Case{"garbage_passes", {"--dialect", "lab.xml", "--status", "garbage.raw"}, "", "", "", 0},
        Case{"garbage_fails_under_strict", {"--dialect", "lab.xml", "--strict", "--quiet", "garbage.raw"}, "",
             "garbage.raw:21: garbage (2 bytes)\n"
             "garbage.raw: system 1/1: 2 frames, 0 lost (0.00 %), 1 repeated\n"
             "garbage.raw: HEARTBEAT (0): 2 frames\n"
             "garbage.raw: 2 frames OK (v1 0, v2 2, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 2 garbage bytes in 1 run\n",
             "", 1},
        // Without definitions nothing could be checked: a usage error, never an all-clear.
        Case{"no_definitions", {"--quiet", "good.raw"}, "", "",
             "mavcheck: no message definitions to check against: give --dialect=FILE.xml or --crc-table=FILE\n" +
                 kTryHelp,
             1},
        Case{"table_alone_is_definitions", {"--quiet", "--crc-table=table.tsv", "good.raw"}, "", kGoodSummary, "", 0},
        Case{"tlog_told_by_its_content", {"--dialect", "lab.xml", "capture.tlog"}, "",
             "capture.tlog:8: 2024-05-01T12:00:00.000000Z link 1: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
             "capture.tlog:37: 2024-05-01T12:00:00.000004Z link 0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
             "capture.tlog: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000004Z (0.000004 s)\n"
             "capture.tlog: system 1/1: 2 frames, 0 lost (0.00 %), 1 repeated\n"
             // One interval of 4 µs between two frames: 250,000 a second.
             "capture.tlog: HEARTBEAT (0): 2 frames, 250000.00 Hz, 2024-05-01T12:00:00.000000Z to "
             "2024-05-01T12:00:00.000004Z\n"
             "capture.tlog: 2 frames OK (v1 0, v2 2, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs\n",
             "", 0},
        // Its first frame's time stamp is cut: the frame has no time, and the records after it do.
        Case{"tlog_starting_inside_a_record", {"--dialect", "lab.xml", "middle.tlog"}, "",
             "middle.tlog:3: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
             "middle.tlog:32: 2024-05-01T12:00:00.000004Z link 0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
             "middle.tlog:61: 2024-05-01T12:00:00.000008Z link 1: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
             "middle.tlog: from 2024-05-01T12:00:00.000004Z to 2024-05-01T12:00:00.000008Z (0.000004 s)\n"
             "middle.tlog: system 1/1: 3 frames, 0 lost (0.00 %), 2 repeated\n"
             // The first frame has no time: 2 intervals over 4 µs.
             "middle.tlog: HEARTBEAT (0): 3 frames, 500000.00 Hz, 2024-05-01T12:00:00.000004Z to "
             "2024-05-01T12:00:00.000008Z\n"
             "middle.tlog: 3 frames OK (v1 0, v2 3, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs\n",
             "", 0},
        Case{"tlog_cut_inside_its_last_time_stamp", {"--dialect", "lab.xml", "--quiet", "cut.tlog"}, "",
             "cut.tlog:29: truncated (needs 8, has 5): .tlog record cut inside its time stamp\n"
             "cut.tlog: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000000Z (0.000000 s)\n"
             "cut.tlog: system 1/1: 1 frame, 0 lost (0.00 %)\n"
             "cut.tlog: HEARTBEAT (0): 1 frame, 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000000Z\n"
             "cut.tlog: 1 frame OK (v1 0, v2 1, signed 0), 0 bad CRC, 0 unknown id, 1 truncated, 0 garbage bytes in 0 runs\n",
             "", 1},
        Case{"pcapng_of_two_link_types", {"--dialect", "lab.xml", "two links.pcapng"}, "",
             "'two links.pcapng':28: packet 1: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
             "'two links.pcapng':42: packet 2: OK: v2 LAB_SAMPLE (200) seq 1 sys 1/1 len 19\n"
             "'two links.pcapng':28: packet 3: bad CRC: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9: wire 0x34CD, expected 0x8451; "
             "damaged in transit\n"
             // The packets' time stamps are 0.
             "'two links.pcapng': from 1970-01-01T00:00:00.000000Z to 1970-01-01T00:00:00.000000Z (0.000000 s)\n"
             "'two links.pcapng': system 1/1: 2 frames, 0 lost (0.00 %)\n"
             "'two links.pcapng': HEARTBEAT (0): 1 frame, 1970-01-01T00:00:00.000000Z to 1970-01-01T00:00:00.000000Z, "
             "1 bad CRC (1 damaged in transit)\n"
             "'two links.pcapng': LAB_SAMPLE (200): 1 frame, 1970-01-01T00:00:00.000000Z to 1970-01-01T00:00:00.000000Z\n"
             "'two links.pcapng': flow udp 127.0.0.1:14550 -> 127.0.0.1:14550: 2 frames, 0 lost (0.00 %)\n"
             "'two links.pcapng': 2 frames OK (v1 0, v2 2, signed 0), 1 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes "
             "in 0 runs; 3 packets: 3 UDP datagrams, 0 other packets skipped\n",
             "", 1},
        Case{"format_forced", {"--dialect", "lab.xml", "--format", "raw", "--quiet", "capture.tlog"}, "",
             "capture.tlog:0: garbage (8 bytes)\ncapture.tlog:29: garbage (8 bytes)\n"
             "capture.tlog: system 1/1: 2 frames, 0 lost (0.00 %), 1 repeated\n"
             "capture.tlog: HEARTBEAT (0): 2 frames\n"
             "capture.tlog: 2 frames OK (v1 0, v2 2, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 16 garbage bytes in 2 runs\n",
             "", 0},
        // A capture that cannot be opened has its summary too, and counts in the total.
        Case{"missing_capture_carries_on", {"--dialect", "lab.xml", "--quiet", "missing.raw", "good.raw"}, "",
             "missing.raw: unreadable: No such file or directory\n" + kGoodSummary +
                 "total: system 1/1: 3 frames, 254 lost (98.83 %)\n"
                 "total: HEARTBEAT (0): 2 frames\n"
                 "total: LAB_SAMPLE (200): 1 frame\n"
                 "total: 2 captures (1 unreadable): 3 frames OK (v1 1, v2 2, signed 0), 0 bad CRC, 0 unknown id, "
                 "0 truncated, 0 garbage bytes in 0 runs\n",
             "mavcheck: missing.raw: No such file or directory\n", 1},
        Case{"directory_as_capture", {"--dialect", "lab.xml", "--quiet", "."}, "",
             ".: 0 frames OK (v1 0, v2 0, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs; "
             "not read to its end: Is a directory\n",
             "mavcheck: .: Is a directory\n", 1},
        Case{"table_disagreeing_with_the_dialect", {"--dialect", "lab.xml", "--crc-table", "wrong.tsv", "good.raw"},
             "", "",
             "mavcheck: wrong.tsv:1: LAB_SAMPLE (200, CRC_EXTRA 227, length 14..19) conflicts with LAB_SAMPLE (200, CRC_EXTRA "
             "117, length 14..19) defined at base.xml:19\n",
             1},
        Case{"binary_file_as_xml", {"--crc-extra", "binary.xml"}, "", "",
             "mavcheck: binary.xml:1:1: not well-formed (invalid token)\n", 1},
        Case{"binary_file_as_dialect", {"--dialect", "binary.xml", "good.raw"}, "", "",
             "mavcheck: binary.xml:1:1: not well-formed (invalid token)\n", 1},
        Case{"names_quoted_in_messages", {"--crc-extra", "my dialect.xml"}, "", "",
             "mavcheck: 'my dialect.xml':4:1: unknown field type 'uint9_t'\n", 1},
        Case{"include_cycle_warns", {"--crc-extra", "a.xml"}, "", "",
             "mavcheck: b.xml:2:1: warning: include cycle: not reading again a.xml, which is still being read\n", 0},
        Case{"missing_definition_file", {"--crc-extra", "nowhere.xml"}, "", "",
             "mavcheck: nowhere.xml: No such file or directory\n", 1},
        Case{"invalid_format", {"--format=pcapx"}, "", "",
             "mavcheck: invalid argument 'pcapx' for '--format'\nValid arguments are:\n  - 'raw'\n  - 'tlog'\n  - 'pcap'\n"
             "  - 'pcapng'\n" + kTryHelp,
             1},
        Case{"invalid_report_style", {"--report", "xml"}, "", "",
             "mavcheck: invalid argument 'xml' for '--report'\nValid arguments are:\n  - 'text'\n  - 'tsv'\n  - 'json'\n" + kTryHelp,
             1},
        Case{"dialect_with_crc_extra", {"--crc-extra", "--dialect", "lab.xml", "lab.xml"}, "", "",
             "mavcheck: the --dialect option is meaningless with --crc-extra\n" + kTryHelp, 1},
        Case{"verbose_without_crc_extra", {"-v", "--dialect", "lab.xml"}, "", "",
             "mavcheck: the --verbose option is meaningful only with --crc-extra\n" + kTryHelp, 1},
        // crc16sum's options are not mavcheck's.
        Case{"checksum_list_option", {"-c", "--dialect", "lab.xml"}, "", "",
             "mavcheck: invalid option -- 'c'\n" + kTryHelp, 1},
        Case{"tag_is_not_an_option", {"--tag", "good.raw"}, "", "", "mavcheck: unrecognized option '--tag'\n" + kTryHelp, 1},
        Case{"crc_extra_with_status", {"--crc-extra", "--status", "lab.xml"}, "", "",
             "mavcheck: the --status option is meaningless with --crc-extra\n" + kTryHelp, 1},
        Case{"crc_extra_without_files", {"--crc-extra"}, "", "",
             "mavcheck: the --crc-extra option needs the message definition files to read\n" + kTryHelp, 1},
        Case{"abbreviations", {"--dia=lab.xml", "--qui", "good.raw"}, "", kGoodSummary, "", 0},
        // Never a silent all-clear: nothing checked is said, and fails under --strict.
        Case{"nothing_checked_is_said", {"--dialect", "lab.xml", "--quiet", "noise.raw"}, "",
             "noise.raw:0: garbage (100 bytes)\n"
             "noise.raw: 0 frames OK (v1 0, v2 0, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 100 garbage bytes in 1 run; "
             "nothing checked (no frame of a known id)\n",
             "", 0},
        Case{"nothing_checked_in_json", {"--dialect", "lab.xml", "--quiet", "--report=json", "noise.raw"}, "",
             "{\"file\":\"noise.raw\",\"record\":\"garbage\",\"offset\":0,\"bytes\":100}\n"
             "{\"file\":\"noise.raw\",\"record\":\"summary\",\"format\":\"raw\",\"ok\":0,\"ok_v1\":0,\"ok_v2\":0,"
             "\"ok_signed\":0,\"bad_crc\":0,\"unknown_id\":0,\"truncated\":0,\"garbage_bytes\":100,\"garbage_runs\":1,"
             "\"interrupted\":false,\"nothing_checked\":true,\"lost\":0,\"repeated\":0,\"loss_percent\":0}\n",
             "", 0},
        Case{"nothing_checked_fails_under_strict", {"--dialect", "lab.xml", "--strict", "--status", "noise.raw"}, "", "", "", 1},
        Case{"empty_input_fails_under_strict", {"--dialect", "lab.xml", "--strict", "--status", "-"}, "", "", "", 1},
        Case{"no_datagram_or_segment_fails_under_strict", {"--dialect", "lab.xml", "--strict", "not_tcp.pcap"}, "",
             "not_tcp.pcap: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000000Z (0.000000 s)\n"
             "not_tcp.pcap: 0 frames OK (v1 0, v2 0, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 "
             "runs; 1 packet: 0 UDP datagrams, 1 other packet skipped; nothing checked (no UDP datagram or TCP segment: only "
             "MAVLink over UDP and TCP is read)\n",
             "", 1},
        Case{"all_good_passes_under_strict", {"--dialect", "lab.xml", "--strict", "--status", "in_sequence.raw"}, "", "", "",
             0},
        // Its sequence goes back to 0 from 1: frames lost.
        Case{"sequence_gap_fails_under_strict", {"--dialect", "lab.xml", "--strict", "--status", "good.raw"}, "", "", "", 1},
        // Line noise that only starts like a frame leaves a clean capture clean.
        Case{"line_noise_is_garbage", {"--dialect", "lab.xml", "--quiet", "line_noise.raw"}, "",
             "line_noise.raw:21: garbage (11 bytes)\n"
             "line_noise.raw: system 1/1: 2 frames, 0 lost (0.00 %), 1 repeated\n"
             "line_noise.raw: HEARTBEAT (0): 2 frames\n"
             "line_noise.raw: 2 frames OK (v1 0, v2 2, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 11 garbage bytes in "
             "1 run\n",
             "", 0},
        // One frame that would match another CRC_EXTRA says so, not that it was damaged; with no
        // second to agree, no note. The CRC values from an independent computation.
        Case{"lone_frame_matching_another_crc_extra", {"--dialect", "lab.xml", "--quiet", "lone.raw"}, "",
             "lone.raw:21: bad CRC: v2 LAB_SAMPLE (200) seq 1 sys 1/1 len 19: wire 0xA220, expected 0x539F; would match with "
             "CRC_EXTRA 227; table: 117; one frame, not confirmed\n"
             "lone.raw: system 1/1: 2 frames, 0 lost (0.00 %), 1 repeated\n"
             "lone.raw: HEARTBEAT (0): 2 frames\n"
             "lone.raw: LAB_SAMPLE (200): 0 frames, 1 bad CRC (1 other CRC_EXTRA)\n"
             "lone.raw: 2 frames OK (v1 0, v2 2, signed 0), 1 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs\n",
             "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// TSV: a header line, then one row per frame, event, note and summary, every row as wide.
TEST_F(MavcheckCommand, TsvReport) {
    // Two captures in one run, so the output holds both captures' rows and the total's rows, all
    // sharing one header.
    const Result r = Run({"--dialect", "lab.xml", "--report=tsv", "capture.raw", "good.raw"});
    std::vector<std::string> lines;
    // Splits on newlines; the output ends with one, so the loop stops just past the last line.
    // Output without a trailing newline would make find return npos and end the loop with a
    // wrapped index.
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        lines.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    // The header; capture.raw's 4 frames, its system, 2 messages and summary; good.raw's 3 frames,
    // system, 2 messages and summary; the total's system, 2 messages and counts.
    ASSERT_EQ(lines.size(), 20U);
    EXPECT_TRUE(lines[0].starts_with("file\trecord\tpacket\toffset\ttime\tlink\tstatus\t"));
    EXPECT_NE(lines[0].find("\tinterrupted\tnothing_checked\tcaptures\tunreadable\t"), std::string::npos);
    const auto tabs = [](const std::string& s) { return std::count(s.begin(), s.end(), '\t'); };
    // Every row, whatever its record kind, has as many tabs as the header, so a column is found at
    // the same index on every line.
    for (const auto& line : lines) EXPECT_EQ(tabs(line), tabs(lines[0])) << line;
    EXPECT_TRUE(lines[3].starts_with("capture.raw\tframe\t\t52\t\t\tbad_crc\t2\t200\tLAB_SAMPLE\t2\t1\t1\t16\t0\t0\tfalse\t"));
    // The cause cell is followed by an empty other_crc_extra and then zeros_put_back = 3, the
    // count of zero bytes trimmed.
    EXPECT_NE(lines[3].find("\ttrimmed_payload\t\t3\t"), std::string::npos);
    EXPECT_TRUE(lines[5].starts_with("capture.raw\tsystem\t"));
    EXPECT_TRUE(lines[8].starts_with("capture.raw\tsummary\t"));
    // The total has no file; its counts and the captures they come from.
    EXPECT_TRUE(lines[19].starts_with("\ttotal\t")) << lines[19];
    // From ok on: 6 OK (1 v1, 5 v2), 0 signed, 1 bad CRC, zeros for unknown, truncated and
    // garbage, then four empty cells (packets, datagrams, skipped, error) since neither capture is
    // a pcap, interrupted false, an empty nothing_checked, and 2 captures, 0 unreadable.
    EXPECT_NE(lines[19].find("\t6\t1\t5\t0\t1\t0\t0\t0\t0\t\t\t\t\tfalse\t\t2\t0\t"), std::string::npos) << lines[19];
    // Exit 1 because capture.raw holds a bad CRC; good.raw alone would exit 0.
    EXPECT_EQ(r.exit, 1);
}

TEST_F(MavcheckCommand, JsonReportIsOneObjectPerLine) {
    // With --quiet the OK frames are left out, so only the bad frame and the summaries remain.
    const Result r = Run({"--dialect", "lab.xml", "--report=json", "--quiet", "capture.raw"});
    // The bad frame, then the summaries: a system, two messages, the counts.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
    EXPECT_TRUE(r.out.starts_with("{\"file\":\"capture.raw\",\"record\":\"frame\",\"offset\":52,"));
    // The key order is fixed: cause and its detail come last in a frame record.
    EXPECT_NE(r.out.find("\"cause\":\"trimmed_payload\",\"zeros_put_back\":3}"), std::string::npos);
    EXPECT_NE(r.out.find("{\"file\":\"capture.raw\",\"record\":\"summary\""), std::string::npos);
    EXPECT_EQ(r.exit, 1);
}

// One report style's name, which is also the --report value and the test suffix, and the whole
// stdout expected for it.
struct TotalCase {
    const char* name;
    std::string out;
};

// Gives gtest a short printable name for the case instead of its full expected output.
void PrintTo(const TotalCase& c, std::ostream* os) { *os << c.name; }

class MavcheckTotals : public MavcheckCommand, public ::testing::WithParamInterface<TotalCase> {};

// Several captures named: a summary for each, the one that cannot be opened included, then their
// total, in each style.
TEST_P(MavcheckTotals, FollowTheSummaries) {
    // The same four captures in each style, so only the rendering differs between cases.
    const TotalCase& c = GetParam();
    // One Ethernet packet of type 0x0800 (IPv4) carrying a UDP heartbeat and one of type 0x0806
    // carrying two bytes; only the first is read, the second is counted as skipped.
    Write("udp.pcap", PcapFile(kLinkEthernet, {Ethernet(IPv4(Udp(kHb)), 0x0800), Ethernet("xx", 0x0806)}));
    // The captures are given in an order that mixes a good file, a missing one, a pcap and a
    // bad-CRC one, and the summaries come out in that order.
    const Result r = Run({"--dialect", "lab.xml", "--quiet", std::string("--report=") + c.name, "good.raw", "missing.raw",
                          "udp.pcap", "capture.raw"});
    EXPECT_EQ(r.out, c.out);
    // The missing file is also named on stderr, in every style, apart from its summary record in
    // stdout.
    EXPECT_EQ(r.err, "mavcheck: missing.raw: No such file or directory\n");
    // Exit 1 from both the unreadable file and capture.raw's bad CRC.
    EXPECT_EQ(r.exit, 1);
}

// A TSV row of these cells under the columns named, the others empty.
std::string Row(const std::vector<std::pair<std::string, std::string>>& cells) {
    // The TSV header's columns in order; Row must list them exactly as the program prints them, or
    // every cell after a difference shifts.
    static const std::vector<std::string> kColumns = {
        "file", "record", "packet", "offset", "time", "link", "status", "version", "msgid", "name", "seq", "sysid",
        "compid", "len", "incompat_flags", "compat_flags", "signed", "wire_crc", "expected_crc", "crc_extra", "cause",
        "other_crc_extra", "zeros_put_back", "needs", "has", "bytes", "frames", "format", "ok", "ok_v1", "ok_v2",
        "ok_signed", "bad_crc", "unknown_id", "truncated", "garbage_bytes", "garbage_runs", "packets", "datagrams",
        "skipped_packets", "error", "interrupted", "nothing_checked", "captures", "unreadable", "signature", "signature_link",
        "signature_time", "replay", "bytes_lost", "transport", "source", "destination", "first_time", "last_time",
        "duration", "lost", "repeated", "loss_percent", "rate_hz", "bad_crc_no_crc_extra", "bad_crc_other_crc_extra",
        "bad_crc_trimmed_payload", "bad_crc_damaged", "tcp_segments", "stream_holes", "stream_bytes_lost",
        "retransmitted_bytes", "dropped_datagrams", "signatures_good", "signatures_bad", "signatures_unchecked",
        "replays"};
    std::string row;
    // For each column, appends the value of any cell of that name, so cells may be given in any
    // order; a name that is not a column is dropped, and a name given twice would put both values
    // in one cell.
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        // Tabs go between columns, not after the last, so a row has one tab fewer than its column
        // count, the same as the header.
        if (i != 0) row += '\t';
        for (const auto& [name, value] : cells)
            if (name == kColumns[i]) row += value;
    }
    return row + "\n";
}

// The trimmed frame's line on its own, as --quiet prints it: capture.raw's OK lines are dropped,
// this bad one is kept.
const std::string kTrimmedFrameText =
    "capture.raw:52: bad CRC: v2 LAB_SAMPLE (200) seq 2 sys 1/1 len 16: wire 0xD9B2, expected 0xC1EE; matches with 3 "
    "trailing zero bytes put back, len 19 (the payload was trimmed after its CRC was computed)\n";

// The totals add up across captures: 3 + 0 + 1 + 3 = 7 frames and 254 + 0 + 1 = 255 lost of 262,
// 97.33 % (97.3282 in JSON and TSV). JSON and TSV carry the CRCs in decimal, 55730 for 0xD9B2 and
// 49646 for 0xC1EE. Total records have no file key or cell. Only pcap summaries carry packets,
// datagrams, times and tcp_segments.
INSTANTIATE_TEST_SUITE_P(
    Styles, MavcheckTotals,
    ::testing::Values(
        TotalCase{"text",
                  kGoodSummary + "missing.raw: unreadable: No such file or directory\n"
                  // The pcap's two packets are one second apart.
                  "udp.pcap: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:01.000000Z (1.000000 s)\n"
                  "udp.pcap: system 1/1: 1 frame, 0 lost (0.00 %)\n"
                  "udp.pcap: HEARTBEAT (0): 1 frame, 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000000Z\n"
                  "udp.pcap: flow udp 127.0.0.1:14550 -> 127.0.0.1:14550: 1 frame, 0 lost (0.00 %)\n"
                  "udp.pcap: 1 frame OK (v1 0, v2 1, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 "
                  "runs; 2 packets: 1 UDP datagram, 1 other packet skipped\n" +
                  kTrimmedFrameText + kTrimmedSummary +
                  // 254 + 0 + 1 lost: 255 of 262 sent.
                  "total: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:01.000000Z (1.000000 s)\n"
                  "total: system 1/1: 7 frames, 255 lost (97.33 %)\n"
                  "total: HEARTBEAT (0): 5 frames, 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000000Z\n"
                  "total: LAB_SAMPLE (200): 2 frames, 1 bad CRC (1 trimmed payload)\n"
                  "total: flow udp 127.0.0.1:14550 -> 127.0.0.1:14550: 1 frame, 0 lost (0.00 %)\n"
                  "total: 4 captures (1 unreadable): 7 frames OK (v1 1, v2 6, signed 0), 1 bad CRC, 0 unknown id, 0 "
                  "truncated, 0 garbage bytes in 0 runs; 2 packets: 1 UDP datagram, 1 other packet skipped\n"},
        TotalCase{"json",
                  "{\"file\":\"good.raw\",\"record\":\"system\",\"sysid\":1,\"compid\":1,\"frames\":3,\"lost\":254,"
                  "\"repeated\":0,\"loss_percent\":98.8327}\n"
                  "{\"file\":\"good.raw\",\"record\":\"message\",\"msgid\":0,\"name\":\"HEARTBEAT\",\"ok\":2,\"bad_crc\":0,"
                  "\"unknown_id\":0,\"truncated\":0,\"bad_crc_no_crc_extra\":0,\"bad_crc_other_crc_extra\":0,"
                  "\"bad_crc_trimmed_payload\":0,\"bad_crc_damaged\":0}\n"
                  "{\"file\":\"good.raw\",\"record\":\"message\",\"msgid\":200,\"name\":\"LAB_SAMPLE\",\"ok\":1,\"bad_crc\":0,"
                  "\"unknown_id\":0,\"truncated\":0,\"bad_crc_no_crc_extra\":0,\"bad_crc_other_crc_extra\":0,"
                  "\"bad_crc_trimmed_payload\":0,\"bad_crc_damaged\":0}\n"
                  "{\"file\":\"good.raw\",\"record\":\"summary\",\"format\":\"raw\",\"ok\":3,\"ok_v1\":1,\"ok_v2\":2,"
                  "\"ok_signed\":0,\"bad_crc\":0,\"unknown_id\":0,\"truncated\":0,\"garbage_bytes\":0,\"garbage_runs\":0,"
                  "\"interrupted\":false,\"nothing_checked\":false,\"lost\":254,\"repeated\":0,\"loss_percent\":98.8327}\n"
                  "{\"file\":\"missing.raw\",\"record\":\"summary\",\"error\":\"No such file or directory\"}\n"
                  "{\"file\":\"udp.pcap\",\"record\":\"system\",\"sysid\":1,\"compid\":1,\"frames\":1,\"lost\":0,"
                  "\"repeated\":0,\"loss_percent\":0}\n"
                  "{\"file\":\"udp.pcap\",\"record\":\"message\",\"msgid\":0,\"name\":\"HEARTBEAT\",\"ok\":1,\"bad_crc\":0,"
                  "\"unknown_id\":0,\"truncated\":0,\"first_time\":\"2024-05-01T12:00:00.000000Z\",\"last_time\":"
                  "\"2024-05-01T12:00:00.000000Z\",\"bad_crc_no_crc_extra\":0,\"bad_crc_other_crc_extra\":0,"
                  "\"bad_crc_trimmed_payload\":0,\"bad_crc_damaged\":0}\n"
                  "{\"file\":\"udp.pcap\",\"record\":\"flow\",\"frames\":1,\"transport\":\"udp\",\"source\":"
                  "\"127.0.0.1:14550\",\"destination\":\"127.0.0.1:14550\",\"lost\":0,\"repeated\":0,\"loss_percent\":0}\n"
                  "{\"file\":\"udp.pcap\",\"record\":\"summary\",\"format\":\"pcap\",\"ok\":1,\"ok_v1\":0,\"ok_v2\":1,"
                  "\"ok_signed\":0,\"bad_crc\":0,\"unknown_id\":0,\"truncated\":0,\"garbage_bytes\":0,\"garbage_runs\":0,"
                  "\"packets\":2,\"datagrams\":1,\"skipped_packets\":1,\"interrupted\":false,\"nothing_checked\":false,\"first_time\":"
                  "\"2024-05-01T12:00:00.000000Z\",\"last_time\":\"2024-05-01T12:00:01.000000Z\",\"duration\":1.000000,"
                  "\"lost\":0,\"repeated\":0,\"loss_percent\":0,\"tcp_segments\":0}\n"
                  "{\"file\":\"capture.raw\",\"record\":\"frame\",\"offset\":52,\"status\":\"bad_crc\",\"version\":2,"
                  "\"msgid\":200,\"name\":\"LAB_SAMPLE\",\"seq\":2,\"sysid\":1,\"compid\":1,\"len\":16,\"incompat_flags\":0,"
                  "\"compat_flags\":0,\"signed\":false,\"wire_crc\":55730,\"expected_crc\":49646,\"crc_extra\":117,"
                  "\"cause\":\"trimmed_payload\",\"zeros_put_back\":3}\n"
                  "{\"file\":\"capture.raw\",\"record\":\"system\",\"sysid\":1,\"compid\":1,\"frames\":3,\"lost\":1,"
                  "\"repeated\":0,\"loss_percent\":25}\n"
                  "{\"file\":\"capture.raw\",\"record\":\"message\",\"msgid\":0,\"name\":\"HEARTBEAT\",\"ok\":2,\"bad_crc\":0,"
                  "\"unknown_id\":0,\"truncated\":0,\"bad_crc_no_crc_extra\":0,\"bad_crc_other_crc_extra\":0,"
                  "\"bad_crc_trimmed_payload\":0,\"bad_crc_damaged\":0}\n"
                  "{\"file\":\"capture.raw\",\"record\":\"message\",\"msgid\":200,\"name\":\"LAB_SAMPLE\",\"ok\":1,"
                  "\"bad_crc\":1,\"unknown_id\":0,\"truncated\":0,\"bad_crc_no_crc_extra\":0,\"bad_crc_other_crc_extra\":0,"
                  "\"bad_crc_trimmed_payload\":1,\"bad_crc_damaged\":0}\n"
                  "{\"file\":\"capture.raw\",\"record\":\"summary\",\"format\":\"raw\",\"ok\":3,\"ok_v1\":0,\"ok_v2\":3,"
                  "\"ok_signed\":0,\"bad_crc\":1,\"unknown_id\":0,\"truncated\":0,\"garbage_bytes\":0,\"garbage_runs\":0,"
                  "\"interrupted\":false,\"nothing_checked\":false,\"lost\":1,\"repeated\":0,\"loss_percent\":25}\n"
                  "{\"record\":\"system\",\"sysid\":1,\"compid\":1,\"frames\":7,\"lost\":255,\"repeated\":0,"
                  "\"loss_percent\":97.3282}\n"
                  "{\"record\":\"message\",\"msgid\":0,\"name\":\"HEARTBEAT\",\"ok\":5,\"bad_crc\":0,\"unknown_id\":0,"
                  "\"truncated\":0,\"first_time\":\"2024-05-01T12:00:00.000000Z\",\"last_time\":\"2024-05-01T12:00:00.000000Z\","
                  "\"bad_crc_no_crc_extra\":0,\"bad_crc_other_crc_extra\":0,\"bad_crc_trimmed_payload\":0,\"bad_crc_damaged\":0}\n"
                  "{\"record\":\"message\",\"msgid\":200,\"name\":\"LAB_SAMPLE\",\"ok\":2,\"bad_crc\":1,\"unknown_id\":0,"
                  "\"truncated\":0,\"bad_crc_no_crc_extra\":0,\"bad_crc_other_crc_extra\":0,\"bad_crc_trimmed_payload\":1,"
                  "\"bad_crc_damaged\":0}\n"
                  "{\"record\":\"flow\",\"frames\":1,\"transport\":\"udp\",\"source\":\"127.0.0.1:14550\",\"destination\":"
                  "\"127.0.0.1:14550\",\"lost\":0,\"repeated\":0,\"loss_percent\":0}\n"
                  "{\"record\":\"total\",\"ok\":7,\"ok_v1\":1,\"ok_v2\":6,\"ok_signed\":0,\"bad_crc\":1,\"unknown_id\":0,"
                  "\"truncated\":0,\"garbage_bytes\":0,\"garbage_runs\":0,\"packets\":2,\"datagrams\":1,\"skipped_packets\":1,"
                  "\"interrupted\":false,\"captures\":4,\"unreadable\":1,\"first_time\":\"2024-05-01T12:00:00.000000Z\","
                  "\"last_time\":\"2024-05-01T12:00:01.000000Z\",\"duration\":1.000000,\"lost\":255,\"repeated\":0,"
                  "\"loss_percent\":97.3282,\"tcp_segments\":0}\n"},
        TotalCase{"tsv",
                  "file\trecord\tpacket\toffset\ttime\tlink\tstatus\tversion\tmsgid\tname\tseq\tsysid\tcompid\tlen\t"
                  "incompat_flags\tcompat_flags\tsigned\twire_crc\texpected_crc\tcrc_extra\tcause\tother_crc_extra\t"
                  "zeros_put_back\tneeds\thas\tbytes\tframes\tformat\tok\tok_v1\tok_v2\tok_signed\tbad_crc\tunknown_id\t"
                  "truncated\tgarbage_bytes\tgarbage_runs\tpackets\tdatagrams\tskipped_packets\terror\tinterrupted\t"
                  "nothing_checked\tcaptures\tunreadable\tsignature\tsignature_link\tsignature_time\treplay\tbytes_lost\ttransport\tsource\t"
                  "destination\tfirst_time\tlast_time\tduration\tlost\trepeated\tloss_percent\trate_hz\t"
                  "bad_crc_no_crc_extra\tbad_crc_other_crc_extra\tbad_crc_trimmed_payload\tbad_crc_damaged\ttcp_segments\t"
                  "stream_holes\tstream_bytes_lost\tretransmitted_bytes\tdropped_datagrams\tsignatures_good\tsignatures_bad\t"
                  "signatures_unchecked\treplays\n" +
                  Row({{"file", "good.raw"}, {"record", "system"}, {"sysid", "1"}, {"compid", "1"}, {"frames", "3"}, {"lost", "254"},
                       {"repeated", "0"}, {"loss_percent", "98.8327"}}) +
                  Row({{"file", "good.raw"}, {"record", "message"}, {"msgid", "0"}, {"name", "HEARTBEAT"}, {"ok", "2"}, {"bad_crc", "0"},
                       {"unknown_id", "0"}, {"truncated", "0"}, {"bad_crc_no_crc_extra", "0"},
                       {"bad_crc_other_crc_extra", "0"}, {"bad_crc_trimmed_payload", "0"}, {"bad_crc_damaged", "0"}}) +
                  Row({{"file", "good.raw"}, {"record", "message"}, {"msgid", "200"}, {"name", "LAB_SAMPLE"}, {"ok", "1"}, {"bad_crc", "0"},
                       {"unknown_id", "0"}, {"truncated", "0"}, {"bad_crc_no_crc_extra", "0"},
                       {"bad_crc_other_crc_extra", "0"}, {"bad_crc_trimmed_payload", "0"}, {"bad_crc_damaged", "0"}}) +
                  Row({{"file", "good.raw"}, {"record", "summary"}, {"format", "raw"}, {"ok", "3"}, {"ok_v1", "1"},
                       {"ok_v2", "2"}, {"ok_signed", "0"}, {"bad_crc", "0"}, {"unknown_id", "0"}, {"truncated", "0"},
                       {"garbage_bytes", "0"}, {"garbage_runs", "0"}, {"interrupted", "false"}, {"nothing_checked", "false"}, {"lost", "254"},
                       {"repeated", "0"}, {"loss_percent", "98.8327"}}) +
                  Row({{"file", "missing.raw"}, {"record", "summary"}, {"error", "No such file or directory"}}) +
                  Row({{"file", "udp.pcap"}, {"record", "system"}, {"sysid", "1"}, {"compid", "1"}, {"frames", "1"}, {"lost", "0"},
                       {"repeated", "0"}, {"loss_percent", "0"}}) +
                  Row({{"file", "udp.pcap"}, {"record", "message"}, {"msgid", "0"}, {"name", "HEARTBEAT"}, {"ok", "1"}, {"bad_crc", "0"},
                       {"unknown_id", "0"}, {"truncated", "0"}, {"first_time", "2024-05-01T12:00:00.000000Z"}, {"last_time", "2024-05-01T12:00:00.000000Z"}, {"bad_crc_no_crc_extra", "0"},
                       {"bad_crc_other_crc_extra", "0"}, {"bad_crc_trimmed_payload", "0"}, {"bad_crc_damaged", "0"}}) +
                  Row({{"file", "udp.pcap"}, {"record", "flow"}, {"frames", "1"}, {"transport", "udp"}, {"source", "127.0.0.1:14550"},
                       {"destination", "127.0.0.1:14550"}, {"lost", "0"}, {"repeated", "0"}, {"loss_percent", "0"}}) +
                  Row({{"file", "udp.pcap"}, {"record", "summary"}, {"format", "pcap"}, {"ok", "1"}, {"ok_v1", "0"},
                       {"ok_v2", "1"}, {"ok_signed", "0"}, {"bad_crc", "0"}, {"unknown_id", "0"}, {"truncated", "0"},
                       {"garbage_bytes", "0"}, {"garbage_runs", "0"}, {"packets", "2"}, {"datagrams", "1"},
                       {"skipped_packets", "1"}, {"interrupted", "false"}, {"nothing_checked", "false"},
                       {"first_time", "2024-05-01T12:00:00.000000Z"},
                       {"last_time", "2024-05-01T12:00:01.000000Z"}, {"duration", "1.000000"}, {"lost", "0"},
                       {"repeated", "0"}, {"loss_percent", "0"}, {"tcp_segments", "0"}}) +
                  Row({{"file", "capture.raw"}, {"record", "frame"}, {"offset", "52"}, {"status", "bad_crc"},
                       {"version", "2"}, {"msgid", "200"}, {"name", "LAB_SAMPLE"}, {"seq", "2"}, {"sysid", "1"},
                       {"compid", "1"}, {"len", "16"}, {"incompat_flags", "0"}, {"compat_flags", "0"}, {"signed", "false"},
                       {"wire_crc", "55730"}, {"expected_crc", "49646"}, {"crc_extra", "117"}, {"cause", "trimmed_payload"},
                       {"zeros_put_back", "3"}}) +
                  Row({{"file", "capture.raw"}, {"record", "system"}, {"sysid", "1"}, {"compid", "1"}, {"frames", "3"}, {"lost", "1"},
                       {"repeated", "0"}, {"loss_percent", "25"}}) +
                  Row({{"file", "capture.raw"}, {"record", "message"}, {"msgid", "0"}, {"name", "HEARTBEAT"}, {"ok", "2"}, {"bad_crc", "0"},
                       {"unknown_id", "0"}, {"truncated", "0"}, {"bad_crc_no_crc_extra", "0"},
                       {"bad_crc_other_crc_extra", "0"}, {"bad_crc_trimmed_payload", "0"}, {"bad_crc_damaged", "0"}}) +
                  Row({{"file", "capture.raw"}, {"record", "message"}, {"msgid", "200"}, {"name", "LAB_SAMPLE"}, {"ok", "1"}, {"bad_crc", "1"},
                       {"unknown_id", "0"}, {"truncated", "0"}, {"bad_crc_no_crc_extra", "0"},
                       {"bad_crc_other_crc_extra", "0"}, {"bad_crc_trimmed_payload", "1"}, {"bad_crc_damaged", "0"}}) +
                  Row({{"file", "capture.raw"}, {"record", "summary"}, {"format", "raw"}, {"ok", "3"}, {"ok_v1", "0"},
                       {"ok_v2", "3"}, {"ok_signed", "0"}, {"bad_crc", "1"}, {"unknown_id", "0"}, {"truncated", "0"},
                       {"garbage_bytes", "0"}, {"garbage_runs", "0"}, {"interrupted", "false"}, {"nothing_checked", "false"}, {"lost", "1"},
                       {"repeated", "0"}, {"loss_percent", "25"}}) +
                  Row({{"record", "system"}, {"sysid", "1"}, {"compid", "1"}, {"frames", "7"}, {"lost", "255"},
                       {"repeated", "0"}, {"loss_percent", "97.3282"}}) +
                  Row({{"record", "message"}, {"msgid", "0"}, {"name", "HEARTBEAT"}, {"ok", "5"}, {"bad_crc", "0"},
                       {"unknown_id", "0"}, {"truncated", "0"}, {"first_time", "2024-05-01T12:00:00.000000Z"}, {"last_time", "2024-05-01T12:00:00.000000Z"}, {"bad_crc_no_crc_extra", "0"},
                       {"bad_crc_other_crc_extra", "0"}, {"bad_crc_trimmed_payload", "0"}, {"bad_crc_damaged", "0"}}) +
                  Row({{"record", "message"}, {"msgid", "200"}, {"name", "LAB_SAMPLE"}, {"ok", "2"}, {"bad_crc", "1"},
                       {"unknown_id", "0"}, {"truncated", "0"}, {"bad_crc_no_crc_extra", "0"},
                       {"bad_crc_other_crc_extra", "0"}, {"bad_crc_trimmed_payload", "1"}, {"bad_crc_damaged", "0"}}) +
                  Row({{"record", "flow"}, {"frames", "1"}, {"transport", "udp"}, {"source", "127.0.0.1:14550"},
                       {"destination", "127.0.0.1:14550"}, {"lost", "0"}, {"repeated", "0"}, {"loss_percent", "0"}}) +
                  Row({{"record", "total"}, {"ok", "7"}, {"ok_v1", "1"}, {"ok_v2", "6"}, {"ok_signed", "0"},
                       {"bad_crc", "1"}, {"unknown_id", "0"}, {"truncated", "0"}, {"garbage_bytes", "0"},
                       {"garbage_runs", "0"}, {"packets", "2"}, {"datagrams", "1"}, {"skipped_packets", "1"},
                       {"interrupted", "false"}, {"captures", "4"}, {"unreadable", "1"},
                       {"first_time", "2024-05-01T12:00:00.000000Z"}, {"last_time", "2024-05-01T12:00:01.000000Z"},
                       {"duration", "1.000000"}, {"lost", "255"}, {"repeated", "0"}, {"loss_percent", "97.3282"},
                       {"tcp_segments", "0"}})}),
    [](const auto& info) { return std::string(info.param.name); });

// Text lines quote a name as the shell would take it; TSV and JSON carry it as it is, escaped
// only as each needs (a byte that is not UTF-8 as \uDCXX in JSON).
TEST_F(MavcheckCommand, NamesAsTheyAreForScripts) {
    // Holds a single quote, a newline, a tab and the byte 0xFF, which is not UTF-8, so each
    // style's escaping rule is tested on one name.
    const std::string name = "my 'cap'\n\t\xFF.raw";
    Write(name, kHb);
    // Runs one style and checks the exit inside, with stderr shown on failure, before handing back
    // stdout.
    const auto summary = [&](const std::string& style) {
        const Result r = Run({"--dialect", "lab.xml", "--quiet", "--report=" + style, name});
        EXPECT_EQ(r.exit, 0) << r.err;
        return r.out;
    };
    // Shell quoting: plain runs in single quotes, a quote as '\'' and the control and non-UTF-8
    // bytes in $'...' as \n, \t and octal \377, the shell's reading of 0xFF.
    EXPECT_EQ(summary("text"),
              "'my '\\''cap'\\'''$'\\n\\t\\377''.raw': system 1/1: 1 frame, 0 lost (0.00 %)\n"
              "'my '\\''cap'\\'''$'\\n\\t\\377''.raw': HEARTBEAT (0): 1 frame\n"
              "'my '\\''cap'\\'''$'\\n\\t\\377''.raw': 1 frame OK (v1 0, v2 1, signed 0), 0 bad CRC, 0 unknown id, "
              "0 truncated, 0 garbage bytes in 0 runs\n");
    const std::string json = summary("json");
    EXPECT_TRUE(json.starts_with("{\"file\":\"my 'cap'\\n\\t\\uDCFF.raw\",\"record\":\"system\",")) << json;
    const std::string tsv = summary("tsv");
    const std::string header = tsv.substr(0, tsv.find('\n') + 1);
    const std::string row = tsv.substr(header.size());
    // TSV writes the newline and tab as backslash escapes so they cannot split the row or its
    // cells, and passes 0xFF through as the raw byte.
    EXPECT_TRUE(row.starts_with("my 'cap'\\n\\t\xFF.raw\tsystem\t")) << row;
    // Three rows: the system, the message, the summary.
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 3 * std::count(header.begin(), header.end(), '\t'));
}

// README's example: the message about a capture that cannot be opened comes after what was
// printed before it, also where both go to one file.
TEST_F(MavcheckCommand, MessagesInTheirPlaceAmongTheResults) {
    // With 2>&1 both streams go to one pipe; only an output flush before each stderr message keeps
    // the lines in the order expected here.
    const Result r = Shell("{mavcheck} --dialect lab.xml --quiet capture.raw missing.raw 2>&1");
    // The substring keeps only the line starting at "capture.raw:52:" and stops before offset 80's
    // line, since --quiet drops the OK lines.
    EXPECT_EQ(r.out, kTrimmedReport.substr(kTrimmedReport.find("capture.raw:52:"),
                                           kTrimmedReport.find("capture.raw:80:") - kTrimmedReport.find("capture.raw:52:")) +
                         kTrimmedSummary +
                         "mavcheck: missing.raw: No such file or directory\n"
                         "missing.raw: unreadable: No such file or directory\n"
                         "total: system 1/1: 3 frames, 1 lost (25.00 %)\n"
                         "total: HEARTBEAT (0): 2 frames\n"
                         "total: LAB_SAMPLE (200): 1 frame, 1 bad CRC (1 trimmed payload)\n"
                         "total: 2 captures (1 unreadable): 3 frames OK (v1 0, v2 3, signed 0), 1 bad CRC, 0 unknown id, 0 "
                         "truncated, 0 garbage bytes in 0 runs\n");
    // Exit 1 from both capture.raw's bad CRC and the missing file.
    EXPECT_EQ(r.exit, 1);
}

// A pcap file from standard input, through a pipe: told by its content and streamed.
TEST_F(MavcheckCommand, PcapFromAPipe) {
    // Two frames in one UDP datagram and a second, non-IP packet, so one packet number labels two
    // frames.
    Write("udp.pcap", PcapFile(kLinkEthernet, {Ethernet(IPv4(Udp(kHb + kSample)), 0x0800), Ethernet("xx", 0x0806)}));
    // Through cat the input is a pipe, not a file, so the format must be told from the bytes as
    // they arrive.
    const Result r = Shell("cat udp.pcap | {mavcheck} --dialect lab.xml -");
    // Offsets are within the packet: 42 bytes of Ethernet, IPv4 and UDP headers before the
    // heartbeat, then 42 + 21 = 63 for the sample.
    EXPECT_EQ(r.out,
              "-:42: packet 1: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n"
              "-:63: packet 1: OK: v2 LAB_SAMPLE (200) seq 1 sys 1/1 len 19\n"
              "-: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:01.000000Z (1.000000 s)\n"
              "-: system 1/1: 2 frames, 0 lost (0.00 %)\n"
              "-: HEARTBEAT (0): 1 frame, 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000000Z\n"
              "-: LAB_SAMPLE (200): 1 frame, 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000000Z\n"
              "-: flow udp 127.0.0.1:14550 -> 127.0.0.1:14550: 2 frames, 0 lost (0.00 %)\n"
              "-: 2 frames OK (v1 0, v2 2, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs; "
              "2 packets: 1 UDP datagram, 1 other packet skipped\n");
    EXPECT_EQ(r.exit, 0);
}

// A pcap whose last record is cut: what was read is reported, then the error; exit 1.
TEST_F(MavcheckCommand, PcapWithACutRecord) {
    std::string pcap = PcapFile(kLinkEthernet, {Ethernet(IPv4(Udp(kHb)), 0x0800), Ethernet(IPv4(Udp(kHb)), 0x0800)});
    // Cuts the last 20 bytes off the second packet: its record promises 42 + 21 = 63 captured
    // bytes, and 63 − 20 = 43 are left.
    pcap.resize(pcap.size() - 20);
    Write("cut.pcap", pcap);
    const Result r = Run({"--dialect", "lab.xml", "--quiet", "cut.pcap"});
    EXPECT_EQ(r.out,
              "cut.pcap: from 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000000Z (0.000000 s)\n"
              "cut.pcap: system 1/1: 1 frame, 0 lost (0.00 %)\n"
              "cut.pcap: HEARTBEAT (0): 1 frame, 2024-05-01T12:00:00.000000Z to 2024-05-01T12:00:00.000000Z\n"
              "cut.pcap: flow udp 127.0.0.1:14550 -> 127.0.0.1:14550: 1 frame, 0 lost (0.00 %)\n"
              "cut.pcap: 1 frame OK (v1 0, v2 1, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs; "
              "1 packet: 1 UDP datagram, 0 other packets skipped; not read to its end: after packet 1: truncated dump "
              "file; tried to read 63 captured bytes, only got 43\n");
    // The same error text appears in the summary after "not read to its end:" and on stderr,
    // prefixed with the program and file name.
    EXPECT_EQ(r.err, "mavcheck: cut.pcap: after packet 1: truncated dump file; tried to read 63 captured bytes, only got 43\n");
    EXPECT_EQ(r.exit, 1);
}

TEST_F(MavcheckCommand, WriteErrorIsReported) {
    // Writing to /dev/full fails with ENOSPC; the program must notice the failed output and exit 1
    // instead of reporting success.
    const Result r = Run({"--dialect", "lab.xml", "good.raw"}, "", ">/dev/full");
    EXPECT_EQ(r.err, "mavcheck: write error: No space left on device\n");
    EXPECT_EQ(r.exit, 1);
}

// 1 GiB of zeros through a pipe, in 100 MB of address space: one garbage run, said once.
TEST_F(MavcheckCommand, CaptureOfZerosInBoundedMemory) {
#if CRC16_SANITIZE
    // A sanitized build cannot start within the limit, so the test is skipped rather than failing
    // for that reason.
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    // Ulimit -v counts KiB, so 100000 is about 98 MiB against 1 GiB of input: passing shows the
    // garbage is counted as it streams by, not stored.
    const Result r = Shell("head -c 1G /dev/zero | (ulimit -v 100000 && exec {mavcheck} --dialect lab.xml -)");
    // 1G is 1073741824 bytes, all in one run at offset 0, reported in one line instead of one per
    // chunk read.
    EXPECT_EQ(r.out, "-:0: garbage (1073741824 bytes)\n"
                     "-: 0 frames OK (v1 0, v2 0, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 1073741824 garbage bytes "
                     "in 1 run; nothing checked (no frame of a known id)\n");
    EXPECT_EQ(r.exit, 0);
}

using testing_support::Child;
using testing_support::ReadLine;
using testing_support::WaitOrKill;

// mavcheck started with `args`, its standard input from `stdinPath` or, when empty, a pipe.
Child Start(const std::string& folder, const std::vector<std::string>& args, const std::string& stdinPath,
            rlim_t addressSpace = 0) {
    // An empty stdinPath gives a pipe the test writes to through the returned Child's in
    // descriptor; an addressSpace of 0 is passed through as given.
    testing_support::ChildOptions options;
    options.stdinPath = stdinPath;
    options.addressSpace = addressSpace;
    return testing_support::StartChild(MAVCHECK_PATH, folder, args, options);
}

// Frames that arrive slowly through a pipe are reported as they arrive.
TEST_F(MavcheckCommand, ResultsArriveAsTheCaptureDoes) {
    const Child c = Start(dir_.string(), {"--dialect", "lab.xml", "-"}, "");
    // The heartbeat is complete, but the pipe stays open, so any line that comes now is printed
    // before the input ends.
    ASSERT_EQ(write(c.in, kHb.data(), kHb.size()), static_cast<ssize_t>(kHb.size()));
    // A frame is reported while the next one is still on its way.
    ASSERT_EQ(write(c.in, kSample.data(), 12), 12);
    // ReadLine waits for the heartbeat's line while the sample is still half written; a program
    // that held lines back until the next frame or the end of input would never send it.
    EXPECT_EQ(ReadLine(c.out), "-:0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n");
    ASSERT_EQ(write(c.in, kSample.data() + 12, kSample.size() - 12), static_cast<ssize_t>(kSample.size() - 12));
    // Closing the write end gives end of input, which lets the program finish the sample and end.
    close(c.in);
    EXPECT_EQ(ReadLine(c.out), "-:21: OK: v2 LAB_SAMPLE (200) seq 1 sys 1/1 len 19\n");
    int status = 0;
    // Reaps the child so its exit status can be checked; the loop is not bounded here, unlike the
    // WaitOrKill calls below.
    waitpid(c.pid, &status, 0);
    close(c.out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The format is told from the first bytes that come, however long they take to come: a .tlog
// whose first records arrive after a wait, then nothing more for a while, is read as a .tlog.
TEST_F(MavcheckCommand, FormatOfAPipeThatIsSlowToStart) {
    const Child c = Start(dir_.string(), {"--dialect", "lab.xml", "-"}, "");
    // The program sees nothing on its input for 300 ms; if it settled the format on an empty first
    // read, the records after would be taken as raw.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string records = TlogRecord(kMay2024 + 1, kHb) + TlogRecord(kMay2024 + 4, kHb);
    ASSERT_EQ(write(c.in, records.data(), records.size()), static_cast<ssize_t>(records.size()));
    // The first line comes while the pipe is still open, with the 8-byte stamp before the frame,
    // showing the input was read as .tlog.
    EXPECT_EQ(ReadLine(c.out), "-:8: 2024-05-01T12:00:00.000000Z link 1: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n");
    close(c.in);
    EXPECT_EQ(ReadLine(c.out), "-:37: 2024-05-01T12:00:00.000004Z link 0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n");
    // WaitOrKill bounds the wait, so a program stuck on its input cannot hang the test run.
    const int status = WaitOrKill(c.pid);
    close(c.out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A live link that stops after a frame or two: the lines are printed while the input is still
// open, with or without --format, whatever the frame holds.
struct LiveCase {
    // Shown as the test suffix and by PrintTo.
    const char* name;
    std::vector<std::string> args;
    std::string input;
    // The lines that must arrive before the input is closed, in order; the summary that follows is
    // not listed.
    std::vector<std::string> lines;
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

class LiveInput : public MavcheckCommand, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveInput, LinesComeBeforeTheInputEnds) {
    const LiveCase& c = GetParam();
    const Child child = Start(dir_.string(), c.args, "");
    // The whole input is written in one call and the pipe stays open, so each expected line must
    // be printed without waiting for more bytes.
    ASSERT_EQ(write(child.in, c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    for (const std::string& line : c.lines) EXPECT_EQ(ReadLine(child.out), line);
    close(child.in);
    // The summary lines all start with "-: ", and only come once the input has ended.
    EXPECT_TRUE(ReadLine(child.out).starts_with("-: ")) << "then the summary, once the input has ended";
    const int status = WaitOrKill(child.pid);
    close(child.out);
    // Only a normal exit is required; the code varies by case, with the damaged frame giving a bad
    // CRC.
    EXPECT_TRUE(WIFEXITED(status)) << status;
}

// The line every raw heartbeat case expects: offset 0, the heartbeat alone on the pipe.
const std::string kHbLine = "-:0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n";
// In a .tlog record the frame starts after the 8-byte stamp, so its offset is 8, and the line
// carries the time and link.
const std::string kTlogHbLine = "-:8: 2024-05-01T12:00:00.000000Z link 1: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n";
// The damaged copy follows a 21-byte heartbeat, hence offset 21; its CRC values match those of the
// damaged pcapng packet.
const std::string kDamagedHbLine =
    "-:21: bad CRC: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9: wire 0x34CD, expected 0x8451; damaged in transit\n";
// A heartbeat whose system_status is a start byte: the v1 header that would begin there needs
// bytes after the frame, which do not come.
const std::string kHbWithAStartByte =
    Build({2, kHeartbeat.id, std::string("\x10\x00\x00\x00\x02\x03\x81\xFE\x03", 9), kHeartbeat.crcExtra});

// Start_byte_inside_the_frame checks that the program does not wait on a header that would begin
// inside a frame already complete. Bad_frame_quiet expects only the damaged line, since --quiet
// drops OK frames.
INSTANTIATE_TEST_SUITE_P(
    Pipes, LiveInput,
    ::testing::Values(LiveCase{"raw", {"--dialect", "lab.xml", "-"}, kHb, {kHbLine}},
                      LiveCase{"raw_format_given", {"--dialect", "lab.xml", "--format=raw", "-"}, kHb, {kHbLine}},
                      LiveCase{"start_byte_inside_the_frame", {"--dialect", "lab.xml", "-"}, kHbWithAStartByte, {kHbLine}},
                      LiveCase{"tlog", {"--dialect", "lab.xml", "-"}, TlogRecord(kMay2024 + 1, kHb), {kTlogHbLine}},
                      LiveCase{"tlog_format_given", {"--dialect", "lab.xml", "--format=tlog", "-"},
                               TlogRecord(kMay2024 + 1, kHb), {kTlogHbLine}},
                      LiveCase{"bad_frame_after_a_good_one", {"--dialect", "lab.xml", "-"}, kHb + Damaged(kHb),
                               {kHbLine, kDamagedHbLine}},
                      LiveCase{"bad_frame_quiet", {"--dialect", "lab.xml", "--quiet", "-"}, kHb + Damaged(kHb),
                               {kDamagedHbLine}}),
    [](const auto& info) { return std::string(info.param.name); });

// A live stream that has gone quiet: an interrupt ends the read that waits, and what came is
// reported with the summary.
TEST_F(MavcheckCommand, InterruptWhileWaitingForInput) {
    // The pipe is left open after the heartbeat, so the program is blocked reading when the signal
    // comes.
    const Child c = Start(dir_.string(), {"--dialect", "lab.xml", "-"}, "");
    ASSERT_EQ(write(c.in, kHb.data(), kHb.size()), static_cast<ssize_t>(kHb.size()));
    EXPECT_EQ(ReadLine(c.out), "-:0: OK: v2 HEARTBEAT (0) seq 0 sys 1/1 len 9\n");
    // Sent while the program is blocked waiting for input, so the signal must end the pending read
    // for the summary to come at all.
    kill(c.pid, SIGINT);
    EXPECT_EQ(ReadLine(c.out), "-: system 1/1: 1 frame, 0 lost (0.00 %)\n");
    EXPECT_EQ(ReadLine(c.out), "-: HEARTBEAT (0): 1 frame\n");
    // The summary ends with "interrupted", so a report of a stopped read is told from one of a
    // capture read to its end.
    EXPECT_EQ(ReadLine(c.out),
              "-: 1 frame OK (v1 0, v2 1, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, 0 garbage bytes in 0 runs; "
              "interrupted\n");
    const int status = WaitOrKill(c.pid);
    close(c.in);
    close(c.out);
    // The program prints its summary and then ends by the signal itself, so a caller sees a death
    // by SIGINT and not an ordinary exit code.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

// An endless standard input of zeros, in bounded memory, until an interrupt: then the garbage
// read so far and the summary, and the program ends by the interrupt.
TEST_F(MavcheckCommand, EndlessInputEndsAtAnInterruptWithItsSummary) {
    // 100 << 20 is 100 MiB of address space; under sanitizers 0 is passed instead, the same as
    // Start's default.
    const rlim_t limit = CRC16_SANITIZE ? 0 : rlim_t{100} << 20;
    // Standard input is /dev/zero, which never ends, so only the signal can stop the run.
    const Child c = Start(dir_.string(), {"--dialect", "lab.xml", "-"}, "/dev/zero", limit);
    // 1.5 s of reading before the signal, long enough here for the program to pass 100 MiB of
    // input.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(c.pid, SIGINT);
    const std::string garbage = ReadLine(c.out);
    const std::string summary = ReadLine(c.out);
    const int status = WaitOrKill(c.pid);
    close(c.out);
    EXPECT_TRUE(garbage.starts_with("-:0: garbage (")) << garbage;
    // "-:0: garbage (" is 14 characters long, so the count starts at index 14 and runs to the next
    // space.
    const std::string bytes = garbage.substr(14, garbage.find(' ', 14) - 14);
    // Reading more than 100 MiB within a 100 MiB limit means the bytes were counted and dropped,
    // not kept.
    EXPECT_GT(std::stoull(bytes), 100ULL << 20) << "it read on, far past its memory limit";
    // The summary's garbage count must equal the number in the garbage line, as one run, with both
    // "nothing checked" and "interrupted" noted.
    EXPECT_EQ(summary, "-: 0 frames OK (v1 0, v2 0, signed 0), 0 bad CRC, 0 unknown id, 0 truncated, " + bytes +
                           " garbage bytes in 1 run; nothing checked (no frame of a known id); interrupted\n");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

}  // namespace
