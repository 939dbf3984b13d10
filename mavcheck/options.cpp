/*
 * Turns mavcheck's command line into Options, or into the exit status to end with when it is
 * refused or asks for help or the version. getopt_long walks the arguments, and each case stores a
 * value in Options or notes in Given that an option appeared; a malformed value is refused at
 * once. After the loop the remaining operands are appended and Decide picks the mode; only then
 * does an empty input list become "-".
 */
#include "mavcheck/options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "common/getopt_arguments.h"
#include "common/messages.h"
#include "mavlink/live.h"

namespace mavcheck {
namespace {

using common::UsageError;

// Long options without a short form, numbered past every character.
enum : int {
    // Starting past CHAR_MAX keeps these codes apart from every short-option letter getopt_long
    // can return, such as 'v', and from kOperand.
    kCrcExtra = CHAR_MAX + 1,
    kDialect,
    kCrcTable,
    kFormat,
    kReport,
    kQuiet,
    kSummary,
    kStatus,
    kStrict,
    kMaxLoss,
    kKey,
    kKeyFile,
    kBaud,
    kDuration,
    kInterval,
    kUdpStream,
    kHelp,
    kVersion,
};

// Ends with an entry of nulls, as getopt_long requires; options without a short form return their
// enum code, while --verbose returns 'v' so it shares the case of -v.
constexpr option kLongOptions[] = {
    {"crc-extra", no_argument, nullptr, kCrcExtra},
    {"verbose", no_argument, nullptr, 'v'},
    {"dialect", required_argument, nullptr, kDialect},
    {"crc-table", required_argument, nullptr, kCrcTable},
    {"format", required_argument, nullptr, kFormat},
    {"report", required_argument, nullptr, kReport},
    {"quiet", no_argument, nullptr, kQuiet},
    {"summary", no_argument, nullptr, kSummary},
    {"status", no_argument, nullptr, kStatus},
    {"strict", no_argument, nullptr, kStrict},
    {"max-loss", required_argument, nullptr, kMaxLoss},
    {"key", required_argument, nullptr, kKey},
    {"key-file", required_argument, nullptr, kKeyFile},
    {"baud", required_argument, nullptr, kBaud},
    {"duration", required_argument, nullptr, kDuration},
    {"interval", required_argument, nullptr, kInterval},
    {"udp-stream", no_argument, nullptr, kUdpStream},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// Only -v has a short form; the string goes to GetoptArguments, whose shortOptions() is what
// getopt_long is handed.
constexpr const char* kShortOptions = "v";
// What getopt_long returns for an operand when it hands operands over in their place.
constexpr int kOperand = 1;

constexpr std::string_view kHelpText =
    "Usage: mavcheck [OPTION]... --dialect=FILE.xml|--crc-table=FILE [CAPTURE]...\n"
    "  or:  mavcheck --crc-extra [-v] DIALECT.xml...\n"
    "Check the MAVLink frames of each CAPTURE against your own message definitions:\n"
    "find every good frame, say why a bad one is bad, and sum up the health of the\n"
    "link: frames lost, rates, signatures.\n"
    "\n"
    "With no CAPTURE, or when CAPTURE is -, read standard input as it arrives.\n"
    "A capture is raw serial bytes, a .tlog, or a pcap or pcapng file of MAVLink\n"
    "over UDP or TCP (the format is told from the content); a serial device\n"
    "(/dev/ttyUSB0), read raw; udp:[ADDRESS:]PORT, a UDP port listened on; or\n"
    "tcp:HOST:PORT, a TCP server connected to. An IPv6 address goes in brackets:\n"
    "udp:[::1]:14550.\n"
    "\n"
    "      --dialect=FILE    message definitions (MAVLink XML) to check against\n"
    "      --crc-table=FILE  a table that --crc-extra printed, to check against\n"
    "      --format=FORMAT   read captures as raw, tlog, pcap or pcapng\n"
    "      --key=HEX         check signatures with this secret key (64 hex digits)\n"
    "      --key-file=FILE   check signatures with the key in FILE (32 bytes, or\n"
    "                          64 hex digits)\n"
    "      --udp-stream      join the datagrams of each UDP flow into one stream\n"
    "      --baud=N          set serial devices to N bits a second (8N1, raw)\n"
    "      --duration=SECONDS  stop reading a capture after SECONDS\n"
    "      --interval=SECONDS  print the summary so far every SECONDS\n"
    "      --report=STYLE    text (default), tsv, or json (JSON Lines)\n"
    "      --quiet           print only problems, summaries and the total\n"
    "      --summary         print only the summaries and the total\n"
    "      --status          print nothing; the exit status shows success\n"
    "      --strict          fail also on unknown ids, garbage, lost frames,\n"
    "                          replayed signatures, and captures in which\n"
    "                          nothing could be checked\n"
    "      --max-loss=PERCENT  fail when more than PERCENT of frames were lost\n"
    "      --crc-extra       print msgid, name, CRC_EXTRA, min_len and max_len of\n"
    "                          each message that the files (MAVLink XML) define\n"
    "  -v, --verbose         with --crc-extra, add the text each CRC_EXTRA is\n"
    "                          computed over\n"
    "      --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Exit status is 0 when every frame checked is intact, 1 when a capture held a\n"
    "bad CRC, a bad signature or a truncated frame, lost more frames than\n"
    "--max-loss allows, or could not be read, a definition was invalid, or the\n"
    "command line was wrong.\n"
    "Full documentation: man mavcheck\n";

// A number out of its range, refused as GNU tools refuse an invalid argument, saying what is wanted.
int InvalidNumber(std::string_view option, std::string_view value, std::string_view wanted) {
    // Returns UsageError's status, which ReadOptions passes straight back; --max-loss=150 gives a
    // message naming the value, the option and "a percentage from 0 to 100".
    return UsageError("invalid argument " + common::QuotedAlways(value) + " for '" + std::string(option) + "': give " +
                      std::string(wanted));
}

int InvalidFormat(std::string_view name) {
    // The accepted names are the second member of each kCaptureFormatNames entry, so the refusal
    // lists exactly what that table holds.
    std::vector<std::string_view> names;
    for (const auto& format : mavlink::kCaptureFormatNames) names.emplace_back(format.second);
    return common::InvalidArgument("--format", name, names);
}

// Shared by ReportStyleFromName and InvalidReportStyle, so the names accepted and the names listed
// in a refusal cannot drift apart.
constexpr std::pair<std::string_view, mavlink::ReportStyle> kReportStyles[] = {
    {"text", mavlink::ReportStyle::Text},
    {"tsv", mavlink::ReportStyle::Tsv},
    {"json", mavlink::ReportStyle::Json},
};

std::optional<mavlink::ReportStyle> ReportStyleFromName(std::string_view name) {
    // An exact, case-sensitive match: --report=JSON is refused.
    for (const auto& [n, style] : kReportStyles)
        if (n == name) return style;
    return std::nullopt;
}

int InvalidReportStyle(std::string_view name) {
    std::vector<std::string_view> names;
    for (const auto& style : kReportStyles) names.push_back(style.first);
    return common::InvalidArgument("--report", name, names);
}

// A number of seconds greater than 0 (a fraction allowed), in milliseconds rounded up.
std::optional<std::chrono::milliseconds> Seconds(const char* text) {
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    // Refused: nothing parsed, trailing text ("2s"), a range error, zero, negatives and NaN (which
    // fail seconds > 0), anything above 1e9 including infinity, and leading blanks, which strtod
    // would otherwise skip.
    if (end == text || *end != '\0' || errno != 0 || !(seconds > 0) || seconds > 1e9 || std::isspace(static_cast<unsigned char>(*text)))
        return std::nullopt;
    // Rounding up keeps small values positive: 1.5 gives 1500 ms, and 0.0001 gives 1 ms rather
    // than 0; the 1e9 cap keeps the product within int64.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
}

// A whole number of the digits alone, or nullopt.
std::optional<unsigned long> Whole(const char* text) {
    // Requiring a digit first refuses the empty string, a sign and leading blanks, all of which
    // strtoul would accept; "-1" would otherwise wrap to a huge value.
    if (*text < '0' || *text > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // Trailing text ("9600x") and values beyond unsigned long (ERANGE) are refused.
    if (*end != '\0' || errno != 0) return std::nullopt;
    return value;
}

// What the options said, before they are weighed together.
struct Given {
    // Read only by Decide, which must know whether --crc-extra was given; nothing in Options
    // records it before the mode is set.
    bool crcExtra = false;
    bool format = false;
    // o.report holds a style either way, so only this flag shows whether --report appeared, even
    // as --report=text.
    bool report = false;
    // Both key options store into o.key, so only these two flags tell which was given, for
    // Decide's "not both" rule.
    bool keyFile = false;
    bool keyHex = false;
};

// The rules that tie options together; the first broken one is the refusal. Otherwise the mode.
std::variant<Mode, std::string> Decide(const Options& o, const Given& given) {
    // Rules are tried in order and the first broken one is the whole refusal, so --verbose without
    // --crc-extra is reported before anything else.
    if (o.verbose && !given.crcExtra) return "the --verbose option is meaningful only with --crc-extra";
    if (given.crcExtra) {
        // Each pair says whether an option is in effect and gives its name; the first in effect,
        // in this order, is named: --crc-extra --strict --quiet reports --quiet.
        const std::pair<bool, std::string_view> meaningless[] = {
            {!o.dialects.empty(), "--dialect"},
            {!o.crcTables.empty(), "--crc-table"},
            {given.format, "--format"},
            {given.report, "--report"},
            {o.verbosity == Verbosity::Quiet, "--quiet"},
            {o.verbosity == Verbosity::Summary, "--summary"},
            {o.verbosity == Verbosity::Status, "--status"},
            {o.strict, "--strict"},
            {o.maxLoss.has_value(), "--max-loss"},
            {given.keyHex, "--key"},
            {given.keyFile, "--key-file"},
            {o.baud.has_value(), "--baud"},
            {o.duration.has_value(), "--duration"},
            {o.interval.has_value(), "--interval"},
            {o.udpStream, "--udp-stream"},
        };
        for (const auto& [set, option] : meaningless)
            if (set) return "the " + std::string(option) + " option is meaningless with --crc-extra";
        // Checked before ReadOptions adds the default "-", so --crc-extra with no files is refused
        // instead of reading standard input.
        if (o.inputs.empty()) return "the --crc-extra option needs the message definition files to read";
        return Mode::CrcExtra;
    }
    // Reached only in Check mode; with --crc-extra, either key option was already refused as
    // meaningless.
    if (given.keyHex && given.keyFile) return "give the key with --key or --key-file, not both";
    for (const std::string& input : o.inputs) {
        // An input that ParseLiveAddress answers with a string is refused with that text after the
        // quoted input. This runs before the definitions rule, so a bad address is reported first.
        const auto live = mavlink::ParseLiveAddress(input);
        if (live && std::holds_alternative<std::string>(*live))
            return common::Quoted(input) + ": " + std::get<std::string>(*live);
    }
    // Without definitions every frame would be of an unknown id, and nothing would be checked.
    if (o.dialects.empty() && o.crcTables.empty())
        return "no message definitions to check against: give --dialect=FILE.xml or --crc-table=FILE";
    return Mode::Check;
}

}  // namespace

std::variant<Options, int> ReadOptions(int argc, char** argv) {
    common::GetoptArguments args(argc, argv, kProgram, kShortOptions);

    Options o;
    Given given;
    // c is a short letter, a long option's enum code, kOperand for an operand handed over in
    // place, or anything else for an error getopt_long has already reported.
    for (int c; (c = getopt_long(argc, args.argv(), args.shortOptions(), kLongOptions, nullptr)) != -1;) {
        switch (c) {
            // Operands returned here are stored ahead of those appended after the loop, keeping
            // their order.
            case kOperand: o.inputs.emplace_back(optarg); break;
            case kCrcExtra: given.crcExtra = true; break;
            case 'v': o.verbose = true; break;
            // --dialect and --crc-table may be repeated; every file given is kept, in order.
            case kDialect: o.dialects.emplace_back(optarg); break;
            case kCrcTable: o.crcTables.emplace_back(optarg); break;
            case kFormat:
                given.format = true;
                // An unknown name ends reading at once, before later options are looked at.
                o.format = mavlink::CaptureFormatFromName(optarg);
                if (!o.format) return InvalidFormat(optarg);
                break;
            case kReport: {
                given.report = true;
                const auto style = ReportStyleFromName(optarg);
                if (!style) return InvalidReportStyle(optarg);
                o.report = *style;
                break;
            }
            // The three share one field, so the last of --quiet, --summary and --status wins:
            // --quiet --status gives Status, and Decide then names only --status.
            case kQuiet: o.verbosity = Verbosity::Quiet; break;
            case kSummary: o.verbosity = Verbosity::Summary; break;
            case kStatus: o.verbosity = Verbosity::Status; break;
            case kStrict: o.strict = true; break;
            case kMaxLoss: {
                char* end = nullptr;
                errno = 0;
                const double percent = std::strtod(optarg, &end);
                // 0 and 100 are both allowed; "nan" fails both comparisons, and leading blanks are
                // refused because strtod would skip them. --max-loss=2.5 stores 2.5.
                if (end == optarg || *end != '\0' || errno != 0 || !(percent >= 0 && percent <= 100) ||
                    std::isspace(static_cast<unsigned char>(*optarg)))
                    return InvalidNumber("--max-loss", optarg, "a percentage from 0 to 100");
                o.maxLoss = percent;
                break;
            }
            case kKey: {
                given.keyHex = true;
                auto key = mavlink::SecretKey::FromHex(optarg);
                // Out of sight of ps(1) and /proc from now on (it may have been seen before).
                for (char* c = optarg; *c != '\0'; ++c) *c = 'x';
                // The argument was masked before this test, so a refused key is overwritten too;
                // FromHex supplies the wording of the refusal.
                if (const auto* refusal = std::get_if<std::string>(&key)) return UsageError("--key: " + *refusal);
                o.key = std::get<mavlink::SecretKey>(std::move(key));
                break;
            }
            case kKeyFile: {
                given.keyFile = true;
                const mavlink::KeyFile file = mavlink::SecretKey::FromFile(optarg);
                // A warning is printed even when the key was read; when it was not, the error is
                // printed here and status 1 returned directly, not through UsageError.
                if (!file.warning.empty()) common::Error(common::Quoted(optarg) + ": " + file.warning);
                if (!file.key) {
                    common::Error(common::Quoted(optarg) + ": " + file.error);
                    return 1;
                }
                o.key = *file.key;
                break;
            }
            case kBaud: {
                const auto baud = Whole(optarg);
                // Whole refuses "+57600" and " 57600"; a number it accepts must still be a speed
                // that BaudSupported allows.
                if (!baud || !mavlink::BaudSupported(*baud))
                    return InvalidNumber("--baud", optarg, "a speed a serial port can be set to, such as 57600 or 115200");
                o.baud = *baud;
                break;
            }
            case kDuration:
                o.duration = Seconds(optarg);
                if (!o.duration) return InvalidNumber("--duration", optarg, "a number of seconds greater than 0");
                break;
            case kInterval:
                o.interval = Seconds(optarg);
                if (!o.interval) return InvalidNumber("--interval", optarg, "a number of seconds greater than 0");
                break;
            case kUdpStream: o.udpStream = true; break;
            // PrintAndExit's result becomes ReadOptions' int, which main returns without running
            // any check; later arguments are not read.
            case kHelp: return common::PrintAndExit(kHelpText);
            case kVersion: return common::PrintAndExit(common::VersionText());
            default: return common::TryHelp();  // getopt_long has said what was wrong
        }
    }
    // Operands left from optind on, which getopt_long did not return as kOperand, are appended
    // after those collected in the loop.
    for (int i = optind; i < argc; ++i) o.inputs.emplace_back(args.argv()[i]);

    const auto decided = Decide(o, given);
    if (const auto* refusal = std::get_if<std::string>(&decided)) return UsageError(*refusal);
    o.mode = std::get<Mode>(decided);
    // With no capture named, the check reads standard input, as "-" means.
    if (o.inputs.empty()) o.inputs.emplace_back("-");
    return o;
}

}  // namespace mavcheck
