/*
 * Turns argv into Options. getopt_long runs over kShortOptions and kLongOptions through
 * common::GetoptArguments. Each option sets a field of Options or of Given, and -x, -s and file
 * operands are appended to inputs as they are met, so inputs keep command-line order. Only after
 * all options are read does Decide weigh them together, so a refusal depends on the whole command
 * line, not on where an option stood. --help, --version, an unknown engine or a getopt error end
 * reading at once, returning the exit status in the variant.
 */
#include "cli/options.h"

#include <getopt.h>

#include <climits>
#include <cstdlib>
#include <string_view>

#include "cli/messages.h"
#include "common/getopt_arguments.h"

namespace crc16sum {
namespace {

// Long options without a short form, numbered past every character.
enum : int {
    // Starting past CHAR_MAX keeps every long-only code distinct from any short option character.
    kIgnoreMissing = CHAR_MAX + 1,
    kQuiet,
    kStatus,
    kStrict,
    kTag,
    kHelp,
    kVersion,
    kFrame,
    kEngine,
    kDebug,
};

// coreutils' own options first, in its order, so that an ambiguous abbreviation lists the
// possibilities as sha256sum lists them; then this program's.
constexpr option kLongOptions[] = {
    {"check", no_argument, nullptr, 'c'},
    {"ignore-missing", no_argument, nullptr, kIgnoreMissing},
    {"quiet", no_argument, nullptr, kQuiet},
    {"status", no_argument, nullptr, kStatus},
    {"warn", no_argument, nullptr, 'w'},
    {"strict", no_argument, nullptr, kStrict},
    {"tag", no_argument, nullptr, kTag},
    {"zero", no_argument, nullptr, 'z'},
    {"binary", no_argument, nullptr, 'b'},
    {"text", no_argument, nullptr, 't'},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"hex", required_argument, nullptr, 'x'},
    {"string", required_argument, nullptr, 's'},
    {"register", no_argument, nullptr, 'r'},
    {"frame", no_argument, nullptr, kFrame},
    {"engine", required_argument, nullptr, kEngine},
    {"debug", no_argument, nullptr, kDebug},
    {nullptr, 0, nullptr, 0},
};
// The ':' after s and x means those two take an argument, matching the required_argument entries
// for --string and --hex.
constexpr std::string_view kShortOptions = "bcrs:tx:wz";
// What getopt_long returns for an operand when it hands operands over in their place.
constexpr int kOperand = 1;

// This part ends in the middle of the --engine line, so that Help() can append the engine names on
// that same line.
constexpr std::string_view kHelpBeforeEngines =
    "Usage: crc16sum [OPTION]... [FILE]...\n"
    "  or:  crc16sum [OPTION]... -x HEX | -s TEXT...\n"
    "Print or check CRC-16/MCRF4XX check values (polynomial 0x1021 reflected,\n"
    "initial register 0xFFFF, no final XOR).\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  -b, --binary          read in binary mode (names are marked with '*')\n"
    "  -t, --text            read in text mode (default; the same on this system)\n"
    "  -x, --hex=HEX         check value of hex text (- reads it from standard\n"
    "                          input): digits 0-9 A-F a-f in groups, separated\n"
    "                          by spaces, commas, tabs or line breaks\n"
    "  -s, --string=TEXT     check value of TEXT's own bytes\n"
    "  -r, --register        print the CRC register instead (6F91 for \"123456789\")\n"
    "      --tag             create a BSD-style checksum line\n"
    "  -z, --zero            end each output line with NUL, not newline,\n"
    "                          and do not escape file names\n"
    "      --frame           check that each input ends in its own check value\n"
    "      --engine=NAME     force an engine path:";
constexpr std::string_view kHelpAfterEngines =
    "      --debug           say on standard error which engine path runs\n"
    "\n"
    "The following options are useful only when verifying checksums:\n"
    "  -c, --check           read check values from the FILEs and check them\n"
    "      --ignore-missing  don't fail or report status for missing files\n"
    "      --quiet           don't print OK for each successfully verified file\n"
    "      --status          don't output anything, status code shows success\n"
    "      --strict          exit non-zero for improperly formatted checksum lines\n"
    "  -w, --warn            warn about improperly formatted checksum lines\n"
    "\n"
    "      --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Inputs are read in the order given. A check value is four hex digits, the\n"
    "CRC's low byte first, as the two bytes follow a frame on the wire:\n"
    "\"123456789\" gives 916F. Exit status is 0 when all went well, 1 when an input\n"
    "could not be read, was refused or did not match.\n"
    "Full documentation: man crc16sum\n";

// The help, with the engines that --engine takes as the engine table names them.
std::string Help() {
    constexpr std::size_t kWidth = 79, kIndent = 26;
    std::string help(kHelpBeforeEngines);
    // The column is the length of the last, unfinished line, where the first engine name will go.
    std::size_t column = help.size() - help.rfind('\n') - 1;
    for (const checksum::CrcEngineInfo& e : checksum::CrcEngines()) {
        // Every name but the last gets a trailing comma.
        const std::string word = std::string(e.name) + (&e == &checksum::CrcEngines().back() ? "" : ",");
        // A word that would pass column 79, counting its leading space, starts a new line: at
        // column 70 a 7-byte word ends at 78 and stays, while a 9-byte word would reach 80 and
        // wraps. The new line gets kIndent-1 spaces, so the space before the word puts it at
        // column 26.
        if (column + 1 + word.size() > kWidth) {
            help += '\n' + std::string(kIndent - 1, ' ');
            column = kIndent - 1;
        }
        help += ' ' + word;
        column += 1 + word.size();
    }
    help += '\n';
    help += kHelpAfterEngines;
    return help;
}

int InvalidEngine(std::string_view name) {
    // Collects every engine name so the refusal can list what --engine accepts.
    std::vector<std::string_view> names;
    for (const checksum::CrcEngineInfo& e : checksum::CrcEngines()) names.emplace_back(e.name);
    return common::InvalidArgument("--engine", name, names);
}

// What the options said, before they are weighed together.
struct Given {
    bool check = false;
    bool frame = false;
    bool texts = false;
    int binary = -1;  // -1 for neither -b nor -t, then 1 for -b (and --tag), 0 for -t: the last wins
};

// The rules that tie options together, in the order coreutils applies its own; the first broken
// one is the refusal. Otherwise the mode.
std::variant<Mode, std::string> Decide(const Options& o, const Given& given) {
    const bool tag = o.style.format == LineFormat::Tagged, zero = o.style.end == LineEnd::Nul;
    // --tag sets binary to 1 itself, so only -t given after --tag is refused here: "-t --tag"
    // passes, because --tag wins as the last one given.
    if (tag && given.binary == 0) return "--tag does not support --text mode";
    // In check mode each option that only matters for printing is refused, and the first one in
    // this order is the one reported.
    if (given.check) {
        if (zero) return "the --zero option is not supported when verifying checksums";
        if (tag) return "the --tag option is meaningless when verifying checksums";
        if (given.binary >= 0) return "the --binary and --text options are meaningless when verifying checksums";
        if (given.texts) return "the --hex and --string options are meaningless when verifying checksums";
        if (given.frame) return "the --frame option is meaningless when verifying checksums";
        return Mode::Check;
    }
    // Outside check mode the check-only options are refused. verbosity holds only the last of
    // --quiet, --status and --warn, so only that one can be named.
    if (o.ignoreMissing) return "the --ignore-missing option is meaningful only when verifying checksums";
    if (o.verbosity == Verbosity::Status) return "the --status option is meaningful only when verifying checksums";
    if (o.verbosity == Verbosity::Warn) return "the --warn option is meaningful only when verifying checksums";
    if (o.verbosity == Verbosity::Quiet) return "the --quiet option is meaningful only when verifying checksums";
    if (o.strict) return "the --strict option is meaningful only when verifying checksums";
    if (given.frame) {
        if (tag) return "the --tag option is meaningless with --frame";
        if (zero) return "the --zero option is not supported with --frame";
        // A frame checks whole or not: there is no value whose byte order -r could choose.
        if (o.registerOrder) return "the --register option is meaningless with --frame";
        return Mode::Frame;
    }
    // --tag with -x or -s is refused only in print mode, after the --frame rules.
    if (tag && given.texts) return "the --tag option is meaningless with --hex and --string";
    return Mode::Print;
}

}  // namespace

std::variant<Options, int> ReadOptions(int argc, char** argv) {
    common::GetoptArguments args(argc, argv, kProgram, kShortOptions);

    Options o;
    Given given;
    // Each operand comes back as kOperand in its place, so files and -x/-s texts are kept in the
    // order given.
    for (int c; (c = getopt_long(argc, args.argv(), args.shortOptions(), kLongOptions, nullptr)) != -1;) {
        switch (c) {
            case kOperand: o.inputs.push_back({Input::Kind::File, optarg}); break;
            case 'x':
                o.inputs.push_back({Input::Kind::HexText, optarg});
                given.texts = true;
                break;
            case 's':
                o.inputs.push_back({Input::Kind::String, optarg});
                given.texts = true;
                break;
            case 'c': given.check = true; break;
            case kFrame: given.frame = true; break;
            case 'b': given.binary = 1; break;
            case 't': given.binary = 0; break;
            case kTag:
                o.style.format = LineFormat::Tagged;
                given.binary = 1;
                break;
            case 'r': o.registerOrder = true; break;
            case 'z': o.style.end = LineEnd::Nul; break;
            case kIgnoreMissing: o.ignoreMissing = true; break;
            case kQuiet: o.verbosity = Verbosity::Quiet; break;
            case kStatus: o.verbosity = Verbosity::Status; break;
            case 'w': o.verbosity = Verbosity::Warn; break;
            case kStrict: o.strict = true; break;
            case kDebug: o.debug = true; break;
            case kEngine: {
                const auto engine = checksum::CrcEngineFromName(optarg);
                // An unknown engine name ends reading at once with the status InvalidArgument
                // gives, naming the accepted engines.
                if (!engine) return InvalidEngine(optarg);
                o.engine = *engine;
                break;
            }
            case kHelp: return common::PrintAndExit(Help());
            case kVersion: return common::PrintAndExit(common::VersionText());
            // Any other code, '?' included, means getopt_long has already reported the problem.
            default: return TryHelp();  // getopt_long has said what was wrong
        }
    }
    // Operands still left from optind on, such as those after "--", are taken as files.
    for (int i = optind; i < argc; ++i) o.inputs.push_back({Input::Kind::File, args.argv()[i]});

    const auto decided = Decide(o, given);
    if (const auto* refusal = std::get_if<std::string>(&decided)) return UsageError(*refusal);
    o.mode = std::get<Mode>(decided);
    // The '*' mark is used only when the last of -b, -t and --tag was -b or --tag.
    if (given.binary == 1) o.style.mark = NameMark::Binary;
    // With no input at all, standard input ("-") is read.
    if (o.inputs.empty()) o.inputs.push_back({Input::Kind::File, "-"});
    return o;
}

}  // namespace crc16sum
