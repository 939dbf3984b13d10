// crc16sum: print or check CRC-16/MCRF4XX check values, in the manner of sha256sum.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "checksum/checksum.h"
#include "checksum/hex_stream.h"
#include "cli/check_line.h"
#include "cli/file_crc.h"
#include "cli/line_reader.h"
#include "cli/quote.h"
#include "crc16calc/version.h"

namespace {

constexpr const char* kProgram = "crc16sum";
// A check line holds a name (at most PATH_MAX bytes, twice that escaped) and a few characters
// more; a longer line is not a check line, and is not gathered without end.
constexpr std::size_t kMaxCheckLine = std::size_t{64} << 10;

constexpr const char* kHelp =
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
    "      --engine=NAME     force an engine path: automatic, portable, pclmul,\n"
    "                          vpclmul, vpclmul256, pmull\n"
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
    "A check value is four hex digits, the CRC's low byte first, as the two bytes\n"
    "follow a frame on the wire: \"123456789\" gives 916F. Exit status is 0 when all\n"
    "went well, 1 when an input could not be read, was refused or did not match.\n"
    "Full documentation: man crc16sum\n";

// What the check options leave to be printed: the last of --status, --quiet and -w wins.
enum class Verbosity { Normal, Quiet, Status, Warn };

struct Options {
    std::vector<std::string> files;
    std::vector<std::string> hexTexts;
    std::vector<std::string> strings;
    bool registerOrder = false;
    bool tag = false;
    bool zero = false;
    bool check = false;
    bool binary = false;
    bool strict = false;
    bool ignoreMissing = false;
    bool frame = false;
    bool debug = false;
    Verbosity verbosity = Verbosity::Normal;
    checksum::CrcEngine engine = checksum::CrcEngine::Automatic;
};

void Error(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

// Writes to standard output; a failed write is reported once, when the output is closed, with
// the reason that the first failure gave.
class Output {
public:
    void Write(std::string_view text) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Remember();
    }
    // Sends what is buffered now, so that a reader of a pipe sees each result as it is done.
    void Flush() {
        if (std::fflush(stdout) != 0) Remember();
    }
    bool Close() {
        if (std::fflush(stdout) != 0) Remember();
        if (error_ == 0 && !std::ferror(stdout)) return true;
        Error(std::string("write error: ") + std::strerror(error_ != 0 ? error_ : EIO));
        return false;
    }

private:
    void Remember() {
        if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    }
    int error_ = 0;
};

// A name in a message. The locale, which decides what a name may show as it is, is loaded only
// when a message needs it: most runs print none, and loading it is much of a start's cost.
std::string Quoted(std::string_view name) {
    static const bool localeLoaded = std::setlocale(LC_CTYPE, "") != nullptr;
    static_cast<void>(localeLoaded);
    return crc16sum::QuoteName(name);
}

std::string ErrorText(const crc16sum::FileCrc& crc) {
    return crc.problem.empty() ? std::strerror(crc.error) : crc.problem;
}

unsigned ReadThreads() {
    static const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    return threads;
}

// A character of hex text in a message.
std::string Visible(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') return "\\t";
    if (c == '\n') return "\\n";
    if (c == '\r') return "\\r";
    if (u < 0x20 || u >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", u);
        return hex;
    }
    return std::string(1, c);
}

std::string VisibleText(std::string_view text) {
    std::string shown;
    for (char c : text) shown += Visible(c);
    return shown;
}

constexpr const char* kHexAccepted = " (accepted: 0-9 A-F a-f; separators: space, comma, tab, CR, LF)";

// Why hex text was refused: the character, where it stands, and the text around it. `whole` is
// the whole text when it is at hand (an argument), empty when it was streamed.
std::string HexRefusal(const checksum::HexTextCrc& hex, std::string_view whole) {
    const auto& r = hex.refusal();
    if (!r) return "invalid hex text '': no hex digits or separators" + std::string(kHexAccepted);
    constexpr std::size_t kWholeUpTo = 40;
    std::string excerpt;
    if (!whole.empty() && whole.size() <= kWholeUpTo && whole.find('\n') == std::string_view::npos) {
        excerpt = VisibleText(whole);
    } else {
        const bool cutBefore = r->before.size() == checksum::HexTextCrc::kExcerpt && r->column > r->before.size() + 1;
        const bool cutAfter = r->after.size() == checksum::HexTextCrc::kExcerpt;
        excerpt = (cutBefore ? "..." : "") + VisibleText(r->before) + Visible(r->character) + VisibleText(r->after) +
                  (cutAfter ? "..." : "");
    }
    std::string message = "invalid hex text '" + excerpt + "': '" + Visible(r->character) + "' at ";
    if (hex.multiLine())
        message += "line " + std::to_string(r->line) + ", column " + std::to_string(r->column);
    else
        message += "position " + std::to_string(r->position);
    return message + kHexAccepted;
}

struct TextCrc {
    std::uint16_t reg;
    std::uint64_t size;
};

class Crc16Sum {
public:
    explicit Crc16Sum(const Options& options) : o_(options), newline_(options.zero ? '\0' : '\n') {}

    // What is printed and checked: the check value, or with -r the register itself.
    std::uint16_t Printed(std::uint16_t reg) const {
        return o_.registerOrder ? reg : checksum::RegisterToCheckValue(reg);
    }

    void Text(bool hex, const std::string& text) {
        const auto crc = hex ? HexInput(text) : std::optional<TextCrc>{{checksum::CrcUpdate(checksum::CrcInit, text), text.size()}};
        if (!crc) return;
        if (o_.frame) CheckFrame(text, crc->reg, crc->size);
        else out_.Write(checksum::ToHex4(Printed(crc->reg)) + newline_);
    }

    void File(const std::string& name) {
        const auto crc = Read(name);
        if (!crc) return;
        if (o_.frame) CheckFrame(name, crc->reg, crc->size);
        else out_.Write(crc16sum::FormatCheckLine(name, Printed(crc->reg), o_.tag, !o_.zero, o_.binary) + newline_);
    }

    void CheckList(const std::string& listName);

    bool Finish() { return out_.Close() && !failed_; }

private:
    // Hex text from an argument, or from standard input for "-", streamed.
    std::optional<TextCrc> HexInput(const std::string& text) {
        checksum::HexTextCrc hex;
        if (text != "-") {
            hex.Feed(text);
        } else {
            std::vector<char> chunk(std::size_t{64} << 10);
            for (;;) {
                const ssize_t got = read(STDIN_FILENO, chunk.data(), chunk.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    Error("-: " + std::string(std::strerror(errno)));
                    failed_ = true;
                    return std::nullopt;
                }
                if (got == 0 || !hex.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)))) break;
            }
        }
        if (const auto reg = hex.Finish()) return TextCrc{*reg, hex.size()};
        Error((text == "-" ? "-: " : "") + HexRefusal(hex, text == "-" ? std::string_view() : text));
        failed_ = true;
        return std::nullopt;
    }

    // --frame: the input ends in its own check value, low byte first, so the register over the
    // whole of it is zero.
    void CheckFrame(const std::string& name, std::uint16_t reg, std::uint64_t size) {
        if (size < 2) {
            Error(Quoted(name) + ": too short to be a frame (" + std::to_string(size) +
                  (size == 1 ? " byte" : " bytes") + "; a frame ends in its 2-byte check value)");
            failed_ = true;
            out_.Write(name + ": FAILED\n");
            return;
        }
        const bool ok = reg == 0x0000;
        failed_ |= !ok;
        out_.Write(name + (ok ? ": OK\n" : ": FAILED\n"));
    }

    std::optional<crc16sum::FileCrc> Read(const std::string& name) {
        auto crc = crc16sum::CrcOfFile(name, ReadThreads());
        if (o_.debug)
            std::fprintf(stderr, "%s: %s: %s engine, %u thread%s\n", kProgram, Quoted(name).c_str(),
                         checksum::CrcEngineName(checksum::ActiveCrcEngine()), crc.threads, crc.threads == 1 ? "" : "s");
        if (crc.ok()) return crc;
        Error(Quoted(name) + ": " + ErrorText(crc));
        failed_ = true;
        return std::nullopt;
    }

    const Options& o_;
    const char newline_;
    Output out_;
    bool failed_ = false;
};

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void Crc16Sum::CheckList(const std::string& listName) {
    const bool fromStandardInput = listName == "-";
    // As sha256sum names it in messages.
    const std::string quotedList = fromStandardInput ? Quoted("standard input") : Quoted(listName);
    const int fd = fromStandardInput ? STDIN_FILENO : open(listName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Error(quotedList + ": " + std::strerror(errno));
        failed_ = true;
        return;
    }
    const bool quiet = o_.verbosity == Verbosity::Quiet;
    const bool status = o_.verbosity == Verbosity::Status;
    const bool warn = o_.verbosity == Verbosity::Warn;

    crc16sum::LineReader lines(fd, kMaxCheckLine);
    crc16sum::UntaggedForm form = crc16sum::UntaggedForm::Undecided;
    std::size_t wellFormed = 0, malformed = 0, unreadable = 0, mismatched = 0, verified = 0;
    std::size_t lineNumber = 0;
    std::string line;
    bool listFailed = false;
    for (;;) {
        const auto got = lines.Next(line);
        if (got == crc16sum::LineReader::Status::End) break;
        if (got == crc16sum::LineReader::Status::Error) {
            Error(quotedList + ": " + std::strerror(lines.error()));
            listFailed = true;
            break;
        }
        ++lineNumber;
        if (got == crc16sum::LineReader::Status::TooLong) {
            Error(quotedList + ": " + std::to_string(lineNumber) + ": line too long (over " +
                  std::to_string(kMaxCheckLine) + " bytes)");
            listFailed = true;
            break;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;

        auto entry = crc16sum::ParseCheckLine(line, form);
        // "-" in a list read from standard input cannot mean standard input a second time.
        if (entry && fromStandardInput && entry->name == "-") entry.reset();
        if (!entry) {
            ++malformed;
            if (warn)
                Error(quotedList + ": " + std::to_string(lineNumber) + ": improperly formatted " +
                      std::string(crc16sum::kAlgorithmTag) + " checksum line");
            continue;
        }
        ++wellFormed;
        const std::string shownName = crc16sum::DisplayName(entry->name);

        const auto crc = crc16sum::CrcOfFile(entry->name, ReadThreads());
        if (!crc.ok()) {
            if (o_.ignoreMissing && crc.error == ENOENT) continue;
            ++unreadable;
            if (!status) {
                Error(Quoted(entry->name) + ": " + ErrorText(crc));
                out_.Write(shownName + ": FAILED open or read\n");
                out_.Flush();
            }
            continue;
        }
        ++verified;
        const bool ok = Printed(crc.reg) == entry->value;
        if (!ok) ++mismatched;
        if (!status && (!ok || !quiet)) {
            out_.Write(shownName + (ok ? ": OK\n" : ": FAILED\n"));
            out_.Flush();
        }
    }
    if (!fromStandardInput) close(fd);

    if (listFailed) {
        failed_ = true;
    } else if (wellFormed == 0) {
        Error(quotedList + ": no properly formatted checksum lines found");
        failed_ = true;
        return;
    }
    if (!status) {
        if (malformed) Error("WARNING: " + Plural(malformed, "line is", "lines are") + " improperly formatted");
        if (unreadable) Error("WARNING: " + Plural(unreadable, "listed file", "listed files") + " could not be read");
        if (mismatched) Error("WARNING: " + Plural(mismatched, "computed checksum", "computed checksums") + " did NOT match");
    }
    if (o_.ignoreMissing && verified == 0 && !listFailed) {
        if (!status) Error(quotedList + ": no file was verified");
        failed_ = true;
    }
    if (unreadable || mismatched || (o_.strict && malformed)) failed_ = true;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
    return 1;
}

// --help and --version: printed, and a failed write is an error like any other.
int PrintAndExit(const std::string& text) {
    Output out;
    out.Write(text);
    return out.Close() ? 0 : 1;
}

// The option library reads an argument in brackets, "[a,b]", as a list. Such arguments go to it
// as stand-ins that no real argument can equal (they hold a NUL) and are put back afterwards, so
// that file names and texts are taken exactly as given.
class LiteralArguments {
public:
    LiteralArguments(int argc, char** argv) {
        for (int i = argc - 1; i >= 1; --i) {
            std::string arg = argv[i];
            if (arg.size() >= 2 && arg.front() == '[' && arg.back() == ']') {
                std::string standIn("\0", 1);
                standIn += std::to_string(originals_.size());
                originals_.push_back(std::move(arg));
                arg = std::move(standIn);
            }
            reversed_.push_back(std::move(arg));
        }
    }
    // In reverse order, as the parser takes them.
    std::vector<std::string>& Reversed() { return reversed_; }
    void Restore(std::vector<std::string>& values) const {
        for (auto& value : values)
            if (!value.empty() && value.front() == '\0') value = originals_.at(std::stoul(value.substr(1)));
    }

private:
    std::vector<std::string> reversed_;
    std::vector<std::string> originals_;
};

int Run(int argc, char** argv) {
    Options o;
    CLI::App app{"", kProgram};
    app.set_help_flag();
    bool help = false, version = false;
    app.add_flag("--help", help);
    app.add_flag("--version", version);
    // Operands and option values are taken as they stand: no list syntax, no splitting.
    app.add_option("FILE", o.files);
    auto* hexOption = app.add_option("-x,--hex", o.hexTexts)->allow_extra_args(false);
    auto* stringOption = app.add_option("-s,--string", o.strings)->allow_extra_args(false);
    app.add_flag("-r,--register", o.registerOrder);
    auto* tagOption = app.add_flag("--tag", o.tag);
    auto* zeroOption = app.add_flag("-z,--zero", o.zero);
    auto* checkOption = app.add_flag("-c,--check", o.check);
    auto* frameOption = app.add_flag("--frame", o.frame);
    auto* binaryOption = app.add_flag("-b,--binary");
    auto* textOption = app.add_flag("-t,--text");
    auto* quiet = app.add_flag("--quiet");
    auto* status = app.add_flag("--status");
    auto* warn = app.add_flag("-w,--warn");
    auto* strict = app.add_flag("--strict", o.strict);
    auto* ignoreMissing = app.add_flag("--ignore-missing", o.ignoreMissing);
    app.add_flag("--debug", o.debug);
    std::map<std::string, checksum::CrcEngine> engines;
    std::vector<std::string> engineNames;
    for (const checksum::CrcEngineInfo& e : checksum::CrcEngines()) {
        engines.emplace(e.name, e.engine);
        engineNames.emplace_back(e.name);
    }
    // Transforms run last added first: the name is checked first, for a message that lists
    // the names alone, then turned into the engine.
    app.add_option("--engine", o.engine)->transform(CLI::CheckedTransformer(engines))->transform(CLI::IsMember(engineNames));

    checkOption->excludes(hexOption)->excludes(stringOption)->excludes(tagOption)->excludes(frameOption);
    frameOption->excludes(tagOption)->excludes(zeroOption);
    for (auto* checkOnly : {quiet, status, strict, warn, ignoreMissing}) checkOnly->needs(checkOption);

    LiteralArguments arguments(argc, argv);
    try {
        app.parse(arguments.Reversed());
    } catch (const CLI::ParseError& error) {
        if (help) return PrintAndExit(kHelp);
        return UsageError(error.what());
    }
    if (help) return PrintAndExit(kHelp);
    for (auto* values : {&o.files, &o.hexTexts, &o.strings}) arguments.Restore(*values);
    if (version)
        return PrintAndExit(std::string(kProgram) + " (crc16calc) " + crc16calc::kVersion + "\n" +
                            crc16calc::kCopyright + "\n" + crc16calc::kLicenceNotice);

    // Options that override each other: the last one given wins.
    bool textMode = false;
    for (const CLI::Option* option : app.parse_order()) {
        if (option == quiet) o.verbosity = Verbosity::Quiet;
        if (option == status) o.verbosity = Verbosity::Status;
        if (option == warn) o.verbosity = Verbosity::Warn;
        if (option == binaryOption) o.binary = true, textMode = false;
        if (option == textOption) o.binary = false, textMode = true;
    }
    const bool binaryOrText = binaryOption->count() + textOption->count() > 0;
    if (o.check && binaryOrText)
        return UsageError("the --binary and --text options are meaningless when verifying checksums");
    if (o.check && o.zero) return UsageError("the --zero option is not supported when verifying checksums");
    if (o.tag && textMode) return UsageError("--tag does not support --text mode");

    if (!checksum::SetCrcEngine(o.engine)) {
        Error(std::string("the ") + checksum::CrcEngineName(o.engine) + " engine cannot run on this CPU");
        return 1;
    }
    if (o.debug)
        std::fprintf(stderr, "%s: engine: %s\n", kProgram, checksum::CrcEngineName(checksum::ActiveCrcEngine()));

    Crc16Sum run(o);
    const bool texts = !o.hexTexts.empty() || !o.strings.empty();
    if (o.files.empty() && !texts) o.files.push_back("-");

    if (o.check) {
        for (const auto& file : o.files) run.CheckList(file);
        return run.Finish() ? 0 : 1;
    }

    // Texts in the order they were given on the command line, then the files.
    std::size_t nextHex = 0, nextString = 0;
    for (const CLI::Option* option : app.parse_order()) {
        if (option == hexOption) run.Text(true, o.hexTexts[nextHex++]);
        else if (option == stringOption) run.Text(false, o.strings[nextString++]);
    }
    for (const auto& file : o.files) run.File(file);
    return run.Finish() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // No input, limit or fault ends the program by an uncaught exception.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Error("memory exhausted");
    } catch (const std::exception& error) {
        Error(error.what());
    }
    return 1;
}
