// crc16sum: print or check CRC-16/MCRF4XX check values, in the manner of sha256sum.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "checksum/checksum.h"
#include "cli/check_line.h"
#include "cli/file_crc.h"
#include "crc16calc/version.h"

namespace {

constexpr const char* kProgram = "crc16sum";

struct Options {
    std::vector<std::string> files;
    std::vector<std::string> hexTexts;
    std::vector<std::string> strings;
    bool registerOrder = false;
    bool tag = false;
    bool zero = false;
    bool check = false;
    bool quiet = false;
    bool status = false;
    bool strict = false;
    bool warn = false;
    bool ignoreMissing = false;
    bool frame = false;
    bool debug = false;
    std::string engine = "automatic";
};

// What goes to standard output; a failed write is found when the output is closed.
class Output {
public:
    void Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
    bool Close() {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            const int error = errno;
            std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(error ? error : EIO));
            return false;
        }
        return true;
    }
};

void Error(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

std::string ErrorText(const crc16sum::FileCrc& crc) {
    return crc.problem.empty() ? std::strerror(crc.error) : crc.problem;
}

unsigned ReadThreads() { return std::clamp(std::thread::hardware_concurrency(), 1U, 4U); }

// A character of refused hex text, as the error message shows it.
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

std::string HexRefusal(const std::string& text) {
    std::string message = "invalid hex text '" + text + "': ";
    if (const auto at = checksum::FindInvalidHexChar(text))
        message += "'" + Visible(text[*at]) + "' at position " + std::to_string(*at + 1);
    else
        message += "no hex digits or separators";
    return message + " (accepted: 0-9 A-F, space, comma)";
}

class Crc16Sum {
public:
    explicit Crc16Sum(const Options& options) : o_(options), newline_(options.zero ? '\0' : '\n') {}

    // What is printed and checked: the check value, or with -r the register itself.
    std::uint16_t Printed(std::uint16_t reg) const {
        return o_.registerOrder ? reg : checksum::RegisterToCheckValue(reg);
    }

    // One input given as text: -x (hex) or -s (bytes as given). nullopt if refused.
    std::optional<std::string> TextInput(bool hex, const std::string& text) {
        if (!hex) return text;
        std::string normalised = text;
        if (!checksum::FormatHexData(normalised)) {
            Error(HexRefusal(text));
            failed_ = true;
            return std::nullopt;
        }
        std::string bytes;
        checksum::ConvHexToString(normalised, bytes);
        return bytes;
    }

    void PrintTextValue(bool hex, const std::string& text) {
        if (auto bytes = TextInput(hex, text))
            out_.Write(checksum::ToHex4(Printed(checksum::CrcUpdate(checksum::CrcInit, *bytes))) + newline_);
    }

    void PrintFileValue(const std::string& name) {
        const auto crc = Read(name);
        if (!crc) return;
        out_.Write(crc16sum::FormatCheckLine(name, Printed(crc->reg), o_.tag, !o_.zero) + newline_);
    }

    // --frame: the input ends in its own check value, low byte first, so the register over the
    // whole of it is zero.
    void CheckFrame(const std::string& name, std::uint16_t reg, std::uint64_t size) {
        if (size < 2) {
            Error(name + ": too short to be a frame (" + std::to_string(size) +
                  (size == 1 ? " byte" : " bytes") + "; a frame ends in its 2-byte check value)");
            failed_ = true;
            out_.Write(name + ": FAILED\n");
            return;
        }
        const bool ok = reg == 0x0000;
        failed_ |= !ok;
        out_.Write(name + (ok ? ": OK\n" : ": FAILED\n"));
    }

    void FrameOfText(bool hex, const std::string& text) {
        if (auto bytes = TextInput(hex, text)) CheckFrame(text, checksum::CrcUpdate(checksum::CrcInit, *bytes), bytes->size());
    }

    void FrameOfFile(const std::string& name) {
        if (const auto crc = Read(name)) CheckFrame(name, crc->reg, crc->size);
    }

    void CheckFile(const std::string& listName);

    bool Finish() { return out_.Close() && !failed_; }

private:
    std::optional<crc16sum::FileCrc> Read(const std::string& name, bool report = true) {
        auto crc = crc16sum::CrcOfFile(name, ReadThreads());
        if (o_.debug)
            std::fprintf(stderr, "%s: %s: %s engine, %u thread%s\n", kProgram, name.c_str(),
                         checksum::CrcEngineName(checksum::ActiveCrcEngine()), crc.threads, crc.threads == 1 ? "" : "s");
        if (crc.ok()) return crc;
        if (report) {
            Error(name + ": " + ErrorText(crc));
            failed_ = true;
        }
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

void Crc16Sum::CheckFile(const std::string& listName) {
    std::string contents;
    {
        std::FILE* in = listName == "-" ? stdin : std::fopen(listName.c_str(), "rb");
        if (!in) {
            Error(listName + ": " + std::strerror(errno));
            failed_ = true;
            return;
        }
        char chunk[1 << 16];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) contents.append(chunk, got);
        const bool readFailed = std::ferror(in);
        const int error = errno;
        if (in != stdin) std::fclose(in);
        if (readFailed) {
            Error(listName + ": " + std::strerror(error));
            failed_ = true;
            return;
        }
    }

    std::size_t wellFormed = 0, malformed = 0, unreadable = 0, mismatched = 0, verified = 0;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        const std::string_view line(contents.data() + start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.front() == '#') continue;

        const auto entry = crc16sum::ParseCheckLine(line);
        if (!entry) {
            ++malformed;
            if (o_.warn)
                Error(listName + ": " + std::to_string(lineNumber) + ": improperly formatted " +
                      std::string(crc16sum::kAlgorithmTag) + " checksum line");
            continue;
        }
        ++wellFormed;
        const std::string shownName = crc16sum::DisplayName(entry->name);

        auto crc = crc16sum::CrcOfFile(entry->name, ReadThreads());
        if (!crc.ok()) {
            if (o_.ignoreMissing && crc.error == ENOENT) continue;
            ++unreadable;
            if (!o_.status) {
                Error(entry->name + ": " + ErrorText(crc));
                out_.Write(shownName + ": FAILED open or read\n");
            }
            continue;
        }
        ++verified;
        const bool ok = Printed(crc.reg) == entry->value;
        if (!ok) ++mismatched;
        if (!o_.status && (!ok || !o_.quiet)) out_.Write(shownName + (ok ? ": OK\n" : ": FAILED\n"));
    }

    if (wellFormed == 0) {
        Error(listName + ": no properly formatted checksum lines found");
        failed_ = true;
        return;
    }
    if (!o_.status) {
        if (malformed) Error("WARNING: " + Plural(malformed, "line is", "lines are") + " improperly formatted");
        if (unreadable) Error("WARNING: " + Plural(unreadable, "listed file", "listed files") + " could not be read");
        if (mismatched) Error("WARNING: " + Plural(mismatched, "computed checksum", "computed checksums") + " did NOT match");
    }
    if (o_.ignoreMissing && verified == 0) {
        if (!o_.status) Error(listName + ": no file was verified");
        failed_ = true;
    }
    if (unreadable || mismatched || (o_.strict && malformed)) failed_ = true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"Print or check CRC-16/MCRF4XX check values (polynomial 0x1021 reflected, initial 0xFFFF).\n"
                 "A value is four hex digits, the CRC's low byte first, as the bytes follow a\n"
                 "frame on the wire: \"123456789\" gives 916F. With no FILE, or when FILE is -,\n"
                 "standard input is read.",
                 kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " (crc16calc) " + crc16calc::kVersion);
    app.add_option("FILE", o.files, "Files to read ('-' for standard input)");
    auto* hexOption = app.add_option("-x,--hex", o.hexTexts,
                                     "Check value of hex text (0-9 A-F, spaces and commas separate groups)")
                          ->allow_extra_args(false);
    auto* stringOption =
        app.add_option("-s,--string", o.strings, "Check value of the argument's own bytes")->allow_extra_args(false);
    app.add_flag("-r,--register", o.registerOrder,
                 "Print the CRC register instead (catalogue order: 6F91 for \"123456789\")");
    auto* tagOption = app.add_flag("--tag", o.tag, "Create a BSD-style checksum line");
    auto* zeroOption = app.add_flag("-z,--zero", o.zero, "End each output line with NUL, not newline, and do not escape names");
    auto* checkOption = app.add_flag("-c,--check", o.check, "Read check values from the FILEs and check them");
    auto* frameOption = app.add_flag("--frame", o.frame,
                                     "Check that each input ends in its own check value, low byte first");
    auto* quiet = app.add_flag("--quiet", o.quiet, "Check: don't print OK for each successfully verified file");
    auto* status = app.add_flag("--status", o.status, "Check: print nothing, the exit code shows success");
    auto* strict = app.add_flag("--strict", o.strict, "Check: exit non-zero for improperly formatted lines");
    auto* warn = app.add_flag("-w,--warn", o.warn, "Check: warn about improperly formatted lines");
    auto* ignoreMissing = app.add_flag("--ignore-missing", o.ignoreMissing, "Check: don't fail or report status for missing files");
    app.add_flag("--debug", o.debug, "Say on standard error which engine path runs");
    app.add_option("--engine", o.engine, "Force an engine path: automatic, portable, pclmul, vpclmul, vpclmul256")
        ->check(CLI::IsMember({"automatic", "portable", "pclmul", "vpclmul", "vpclmul256"}));

    checkOption->excludes(hexOption)->excludes(stringOption)->excludes(tagOption)->excludes(frameOption);
    frameOption->excludes(tagOption)->excludes(zeroOption);
    for (auto* checkOnly : {quiet, status, strict, warn, ignoreMissing})
        checkOnly->needs(checkOption);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, error.what(), kProgram);
        return 1;
    }

    const auto engine = checksum::CrcEngineFromName(o.engine);
    if (!engine || !checksum::SetCrcEngine(*engine)) {
        Error("the " + o.engine + " engine cannot run on this CPU");
        return 1;
    }
    if (o.debug)
        std::fprintf(stderr, "%s: engine: %s\n", kProgram, checksum::CrcEngineName(checksum::ActiveCrcEngine()));

    Crc16Sum run(o);
    const bool texts = !o.hexTexts.empty() || !o.strings.empty();
    if (o.files.empty() && !texts) o.files.push_back("-");

    if (o.check) {
        for (const auto& file : o.files) run.CheckFile(file);
        return run.Finish() ? 0 : 1;
    }

    // Texts in the order they were given on the command line, then the files.
    std::size_t nextHex = 0, nextString = 0;
    for (const CLI::Option* option : app.parse_order()) {
        const bool hex = option == hexOption;
        if (!hex && option != stringOption) continue;
        const std::string& text = hex ? o.hexTexts[nextHex++] : o.strings[nextString++];
        if (o.frame) run.FrameOfText(hex, text);
        else run.PrintTextValue(hex, text);
    }
    for (const auto& file : o.files) {
        if (o.frame) run.FrameOfFile(file);
        else run.PrintFileValue(file);
    }
    return run.Finish() ? 0 : 1;
}
