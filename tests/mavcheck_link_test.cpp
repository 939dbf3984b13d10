// The real mavcheck binary on the health of a link: the options for it refused when wrong,
// keys that are never shown, and (below) captures and live links whose losses, rates and
// signatures the tests know.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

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

}  // namespace
