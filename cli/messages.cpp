/*
 * Builds crc16sum's own messages: the refusal of hex text, and a --check result line. For the
 * refusal, the offending character and its neighbours are made printable. Tab, LF and CR become
 * C-style escapes, and other control bytes and bytes from 0x7F up go through
 * common::AppendHexEscape. A result line's name goes through ResultName before being sent as one
 * Output::Line.
 */
#include "cli/messages.h"

#include "checksum/hex_stream.h"
#include "cli/check_line.h"
#include "common/escape.h"

namespace crc16sum {
namespace {

// A character of hex text in a message.
void AppendVisible(std::string& shown, char c) {
    // Casting to unsigned char makes bytes above 0x7F compare as 128 to 255 rather than as
    // negative values.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') shown += "\\t";
    else if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (u < 0x20 || u >= 0x7F) common::AppendHexEscape(shown, u);
    else shown += c;
}

std::string Visible(char c) {
    std::string shown;
    AppendVisible(shown, c);
    return shown;
}

std::string VisibleText(std::string_view text) {
    std::string shown;
    for (char c : text) AppendVisible(shown, c);
    return shown;
}

constexpr std::string_view kHexAccepted = " (accepted: 0-9 A-F a-f; separators: space, comma, tab, CR, LF)";

}  // namespace

std::string HexRefusal(const checksum::HexTextCrc& hex) {
    if (hex.addressColumn())
        return "invalid hex text: every line starts with an address, as od and hexdump print them; "
               "give the bytes alone, as 'od -An -tx1 -v' or 'xxd -p' print them";
    const auto& r = hex.refusal();
    if (!r) return "invalid hex text";
    // "..." marks text cut off on either side of the excerpt.
    const std::string excerpt = (r->moreBefore ? "..." : "") + VisibleText(r->before) + Visible(r->character) +
                                VisibleText(r->after) + (r->moreAfter ? "..." : "");
    std::string message = "invalid hex text '" + excerpt + "': '" + Visible(r->character) + "' at ";
    // On the first line only the position is given; from the second line on, the line and column
    // are given instead.
    if (r->line > 1)
        message += "line " + std::to_string(r->line) + ", column " + std::to_string(r->column);
    else
        message += "position " + std::to_string(r->position);
    return message + std::string(kHexAccepted);
}

void WriteResult(Output& out, std::string_view name, std::string_view verdict) {
    std::string line = ResultName(name);
    line.append(": ").append(verdict).push_back('\n');
    out.Line(line);
}

}  // namespace crc16sum
