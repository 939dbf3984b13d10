// mavcheck's command line, read as GNU tools read theirs: getopt_long with abbreviations, "--",
// "--opt=" for an empty value and GNU's messages. What the run does is decided once, from all
// the options together.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mavlink/capture.h"
#include "mavlink/report.h"
#include "mavlink/signing.h"

namespace mavcheck {

inline constexpr const char* kProgram = "mavcheck";

enum class Mode {
    Check,     // check the frames of each capture against the definitions given
    CrcExtra,  // --crc-extra: print the table of the messages that the files define
};

// What a check prints: the last of --quiet, --summary and --status wins.
enum class Verbosity { Normal, Quiet, Summary, Status };

struct Options {
    Mode mode = Mode::Check;
    // Captures, or with --crc-extra the definition files, in command-line order; standard input
    // alone when no capture was named.
    std::vector<std::string> inputs;
    bool verbose = false;                // -v: --crc-extra adds the text each CRC_EXTRA is computed over
    std::vector<std::string> dialects;   // --dialect
    std::vector<std::string> crcTables;  // --crc-table
    std::optional<mavlink::CaptureFormat> format;  // --format; told from the content when not given
    mavlink::ReportStyle report = mavlink::ReportStyle::Text;
    Verbosity verbosity = Verbosity::Normal;
    bool strict = false;  // also fail on unknown ids, garbage and lost frames
    std::optional<double> maxLoss;  // --max-loss: fail when more than this percentage of frames was lost
    std::optional<mavlink::SecretKey> key;  // --key or --key-file: signatures are checked
    std::optional<unsigned long> baud;      // --baud: the speed of serial devices
    std::optional<std::chrono::milliseconds> duration;  // --duration: how long a live capture runs
    std::optional<std::chrono::milliseconds> interval;  // --interval: how often its summary so far is given
    bool udpStream = false;  // --udp-stream: each UDP flow's datagrams are one stream
};

// The options to run with, or the exit status when the run ends here: after --help or --version,
// or a command line that cannot be run (reported).
std::variant<Options, int> ReadOptions(int argc, char** argv);

}  // namespace mavcheck
