/*
 * Writes results to standard output and messages to standard error, each message starting with the
 * name given to SetProgramName. Quoting loads the locale on its first use. Output keeps the first
 * write error and reports it once, at Close. Write goes through the stdio buffer, while Line
 * flushes that buffer and then writes the line itself with write(2), so output from the two keeps
 * its order.
 */
#include "common/messages.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "common/quote.h"
#include "crc16calc/version.h"

namespace common {
namespace {

std::string_view gProgramName;

// The locale decides which characters a name may show as they are. It is loaded only when a
// message needs it: most runs print none, and loading it is much of a start's cost.
void LoadLocale() {
    // The function-local static runs setlocale once per process, at the first call. Whether that
    // call succeeded is not used.
    static const bool loaded = std::setlocale(LC_CTYPE, "") != nullptr;
    static_cast<void>(loaded);
}

}  // namespace

void SetProgramName(std::string_view name) { gProgramName = name; }

std::string_view ProgramName() { return gProgramName; }

std::string Quoted(std::string_view name) {
    LoadLocale();
    return QuoteName(name);
}

std::string QuotedAlways(std::string_view text) {
    LoadLocale();
    return QuoteAlways(text);
}

void Error(std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(gProgramName.size()), gProgramName.data(),
                 static_cast<int>(message.size()), message.data());
}

void MessageLine(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

int TryHelp() {
    std::fprintf(stderr, "Try '%.*s --help' for more information.\n", static_cast<int>(gProgramName.size()),
                 gProgramName.data());
    return 1;
}

int UsageError(std::string_view message) {
    Error(message);
    return TryHelp();
}

int InvalidArgument(std::string_view option, std::string_view value, const std::vector<std::string_view>& valid) {
    Error("invalid argument " + QuotedAlways(value) + " for '" + std::string(option) + "'");
    MessageLine("Valid arguments are:");
    for (const std::string_view v : valid) MessageLine("  - " + QuotedAlways(v));
    return TryHelp();
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
    // Only exactly 1 takes the singular form, so 0 gives "0 things".
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string VersionText() {
    return std::string(gProgramName) + " (crc16calc) " + crc16calc::kVersion + "\n" + crc16calc::kCopyright + "\n" +
           crc16calc::kLicenceNotice;
}

void Output::Write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Remember();
}

void Output::Line(std::string_view line) {
    Flush();
    while (!line.empty()) {
        const ssize_t written = write(STDOUT_FILENO, line.data(), line.size());
        // A signal that interrupts the call before any byte is written is retried. A write of zero
        // bytes is treated as an EIO failure, so the loop cannot spin forever.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            Remember();
            return;
        }
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

void Output::Flush() {
    if (std::fflush(stdout) != 0) Remember();
}

bool Output::Close() {
    Flush();
    // ferror also catches a failure on stdout that never passed through Remember; such a failure
    // is reported as EIO.
    if (error_ == 0 && !std::ferror(stdout)) return true;
    Error(std::string("write error: ") + std::strerror(error_ != 0 ? error_ : EIO));
    return false;
}

void Output::Remember() {
    // Only the first failure is kept. If errno is 0, EIO is used instead, so error_ is never 0
    // once a failure has been recorded.
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

int PrintAndExit(std::string_view text) {
    Output out;
    out.Write(text);
    return out.Close() ? 0 : 1;
}

}  // namespace common
