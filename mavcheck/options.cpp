#include "mavcheck/options.h"

#include <getopt.h>

#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "common/messages.h"

namespace mavcheck {
namespace {

using common::UsageError;

// Long options without a short form, numbered past every character.
enum : int {
    kCrcExtra = CHAR_MAX + 1,
    kDialect,
    kCrcTable,
    kFormat,
    kReport,
    kQuiet,
    kStatus,
    kStrict,
    kHelp,
    kVersion,
};

constexpr option kLongOptions[] = {
    {"crc-extra", no_argument, nullptr, kCrcExtra},
    {"verbose", no_argument, nullptr, 'v'},
    {"dialect", required_argument, nullptr, kDialect},
    {"crc-table", required_argument, nullptr, kCrcTable},
    {"format", required_argument, nullptr, kFormat},
    {"report", required_argument, nullptr, kReport},
    {"quiet", no_argument, nullptr, kQuiet},
    {"status", no_argument, nullptr, kStatus},
    {"strict", no_argument, nullptr, kStrict},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
constexpr const char* kShortOptions = "v";
// What getopt_long returns for an operand when it hands operands over in their place.
constexpr int kOperand = 1;

constexpr std::string_view kHelpText =
    "Usage: mavcheck [OPTION]... --dialect=FILE.xml|--crc-table=FILE [CAPTURE]...\n"
    "  or:  mavcheck --crc-extra [-v] DIALECT.xml...\n"
    "Check the MAVLink frames of each CAPTURE against your own message definitions:\n"
    "find every good frame and say why a bad one is bad.\n"
    "\n"
    "With no CAPTURE, or when CAPTURE is -, read standard input as it arrives.\n"
    "A capture is raw serial bytes, a .tlog, or a pcap or pcapng file of MAVLink\n"
    "over UDP; the format is told from the content.\n"
    "\n"
    "      --dialect=FILE    message definitions (MAVLink XML) to check against\n"
    "      --crc-table=FILE  a table that --crc-extra printed, to check against\n"
    "      --format=FORMAT   read captures as raw, tlog, pcap or pcapng\n"
    "      --report=STYLE    text (default), tsv, or json (JSON Lines)\n"
    "      --quiet           print only problems, summaries and the total\n"
    "      --status          print nothing; the exit status shows success\n"
    "      --strict          fail also on unknown ids, garbage, and captures in\n"
    "                          which nothing could be checked\n"
    "      --crc-extra       print msgid, name, CRC_EXTRA, min_len and max_len of\n"
    "                          each message that the files (MAVLink XML) define\n"
    "  -v, --verbose         with --crc-extra, add the text each CRC_EXTRA is\n"
    "                          computed over\n"
    "      --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Exit status is 0 when every frame checked is intact, 1 when a capture held a\n"
    "bad CRC or a truncated frame or could not be read, a definition was invalid,\n"
    "or the command line was wrong.\n"
    "Full documentation: man mavcheck\n";

int InvalidFormat(std::string_view name) {
    std::vector<std::string_view> names;
    for (const auto& format : mavlink::kCaptureFormatNames) names.emplace_back(format.second);
    return common::InvalidArgument("--format", name, names);
}

constexpr std::pair<std::string_view, mavlink::ReportStyle> kReportStyles[] = {
    {"text", mavlink::ReportStyle::Text},
    {"tsv", mavlink::ReportStyle::Tsv},
    {"json", mavlink::ReportStyle::Json},
};

std::optional<mavlink::ReportStyle> ReportStyleFromName(std::string_view name) {
    for (const auto& [n, style] : kReportStyles)
        if (n == name) return style;
    return std::nullopt;
}

int InvalidReportStyle(std::string_view name) {
    std::vector<std::string_view> names;
    for (const auto& style : kReportStyles) names.push_back(style.first);
    return common::InvalidArgument("--report", name, names);
}

// What the options said, before they are weighed together.
struct Given {
    bool crcExtra = false;
    bool format = false;
    bool report = false;
};

// The rules that tie options together; the first broken one is the refusal. Otherwise the mode.
std::variant<Mode, std::string> Decide(const Options& o, const Given& given) {
    if (o.verbose && !given.crcExtra) return "the --verbose option is meaningful only with --crc-extra";
    if (given.crcExtra) {
        const std::pair<bool, std::string_view> meaningless[] = {
            {!o.dialects.empty(), "--dialect"},
            {!o.crcTables.empty(), "--crc-table"},
            {given.format, "--format"},
            {given.report, "--report"},
            {o.verbosity == Verbosity::Quiet, "--quiet"},
            {o.verbosity == Verbosity::Status, "--status"},
            {o.strict, "--strict"},
        };
        for (const auto& [set, option] : meaningless)
            if (set) return "the " + std::string(option) + " option is meaningless with --crc-extra";
        if (o.inputs.empty()) return "the --crc-extra option needs the message definition files to read";
        return Mode::CrcExtra;
    }
    // Without definitions every frame would be of an unknown id, and nothing would be checked.
    if (o.dialects.empty() && o.crcTables.empty())
        return "no message definitions to check against: give --dialect=FILE.xml or --crc-table=FILE";
    return Mode::Check;
}

}  // namespace

std::variant<Options, int> ReadOptions(int argc, char** argv) {
    // getopt_long names the program by argv[0] in its messages; every message here names it alone.
    std::vector<char*> args(argv, argv + argc);
    std::string program(kProgram);
    if (argc > 0) args[0] = program.data();
    // '-' hands each operand over in its place among the options, so that captures keep their
    // order; '+' stops at the first operand instead, as POSIXLY_CORRECT asks of GNU tools.
    std::string shortOptions(1, std::getenv("POSIXLY_CORRECT") != nullptr ? '+' : '-');
    shortOptions += kShortOptions;

    Options o;
    Given given;
    for (int c; (c = getopt_long(argc, args.data(), shortOptions.c_str(), kLongOptions, nullptr)) != -1;) {
        switch (c) {
            case kOperand: o.inputs.emplace_back(optarg); break;
            case kCrcExtra: given.crcExtra = true; break;
            case 'v': o.verbose = true; break;
            case kDialect: o.dialects.emplace_back(optarg); break;
            case kCrcTable: o.crcTables.emplace_back(optarg); break;
            case kFormat:
                given.format = true;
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
            case kQuiet: o.verbosity = Verbosity::Quiet; break;
            case kStatus: o.verbosity = Verbosity::Status; break;
            case kStrict: o.strict = true; break;
            case kHelp: return common::PrintAndExit(kHelpText);
            case kVersion: return common::PrintAndExit(common::VersionText());
            default: return common::TryHelp();  // getopt_long has said what was wrong
        }
    }
    for (int i = optind; i < argc; ++i) o.inputs.emplace_back(args[static_cast<std::size_t>(i)]);

    const auto decided = Decide(o, given);
    if (const auto* refusal = std::get_if<std::string>(&decided)) return UsageError(*refusal);
    o.mode = std::get<Mode>(decided);
    if (o.inputs.empty()) o.inputs.emplace_back("-");
    return o;
}

}  // namespace mavcheck
