#include "cli/messages.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "checksum/hex_stream.h"
#include "cli/check_line.h"
#include "cli/quote.h"

namespace crc16sum {
namespace {

// The locale decides which characters a name may show as they are. It is loaded only when a
// message needs it: most runs print none, and loading it is much of a start's cost.
void LoadLocale() {
    static const bool loaded = std::setlocale(LC_CTYPE, "") != nullptr;
    static_cast<void>(loaded);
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

constexpr std::string_view kHexAccepted = " (accepted: 0-9 A-F a-f; separators: space, comma, tab, CR, LF)";

}  // namespace

std::string HexRefusal(const checksum::HexTextCrc& hex) {
    const auto& r = hex.refusal();
    if (!r) return "invalid hex text '': no hex digits or separators" + std::string(kHexAccepted);
    const std::string excerpt = (r->moreBefore ? "..." : "") + VisibleText(r->before) + Visible(r->character) +
                                VisibleText(r->after) + (r->moreAfter ? "..." : "");
    std::string message = "invalid hex text '" + excerpt + "': '" + Visible(r->character) + "' at ";
    if (r->line > 1)
        message += "line " + std::to_string(r->line) + ", column " + std::to_string(r->column);
    else
        message += "position " + std::to_string(r->position);
    return message + std::string(kHexAccepted);
}

std::string Quoted(std::string_view name) {
    LoadLocale();
    return QuoteName(name);
}

std::string QuotedAlways(std::string_view text) {
    LoadLocale();
    return QuoteAlways(text);
}

void Error(std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kProgram.size()), kProgram.data(),
                 static_cast<int>(message.size()), message.data());
}

void MessageLine(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

int TryHelp() {
    std::fprintf(stderr, "Try '%.*s --help' for more information.\n", static_cast<int>(kProgram.size()),
                 kProgram.data());
    return 1;
}

int UsageError(std::string_view message) {
    Error(message);
    return TryHelp();
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void Output::Write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Remember();
}

void Output::Result(std::string_view name, std::string_view verdict) {
    std::string line = ResultName(name);
    line.append(": ").append(verdict).push_back('\n');
    Write(line);
}

void Output::Flush() {
    if (std::fflush(stdout) != 0) Remember();
}

bool Output::Close() {
    Flush();
    if (error_ == 0 && !std::ferror(stdout)) return true;
    Error(std::string("write error: ") + std::strerror(error_ != 0 ? error_ : EIO));
    return false;
}

void Output::Remember() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

int PrintAndExit(std::string_view text) {
    Output out;
    out.Write(text);
    return out.Close() ? 0 : 1;
}

}  // namespace crc16sum
