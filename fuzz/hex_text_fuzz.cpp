// Feeds arbitrary bytes to the hex text operations and checks what must hold for every input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "checksum/checksum.h"
#include "checksum/hex_stream.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool IsAcceptedChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ' ' || c == ',';
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "HH HH ... HH" or empty.
bool IsNormalised(const std::string& s) {
    if (s.empty()) return true;
    if (s.size() % 3 != 2) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i % 3 == 2 ? s[i] != ' ' : !IsHexDigit(s[i])) return false;
    }
    return true;
}

// The command line's hex reading: the same as the window's on the text with lower-case digits
// raised and tabs, CRs and LFs turned into spaces, unless it is a dump with an address column;
// refused at the first character that is none of those; and the same whatever pieces the text
// arrives in.
void CheckLooseReading(const std::string& input) {
    std::string strict = input;
    std::size_t firstRefused = std::string::npos, lines = 1, column = 0;
    for (std::size_t i = 0; i < strict.size(); ++i) {
        char& c = strict[i];
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        else if (c == '\t' || c == '\r' || c == '\n') c = ' ';
        if (!IsAcceptedChar(c)) {
            firstRefused = i;
            break;
        }
        if (input[i] == '\n') ++lines, column = 0;
        else ++column;
    }
    const std::size_t split = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % (input.size() + 1);
    checksum::HexTextCrc whole, pieces;
    whole.Feed(input);
    pieces.Feed(std::string_view(input).substr(0, split));
    pieces.Feed(std::string_view(input).substr(split));
    const auto reg = whole.Finish();
    const auto regFromPieces = pieces.Finish();
    Require(reg == regFromPieces);
    Require(whole.addressColumn() == pieces.addressColumn());
    if (firstRefused != std::string::npos) {
        Require(!reg);
        Require(whole.refusal() && pieces.refusal());
        Require(whole.refusal()->position == firstRefused + 1);
        Require(pieces.refusal()->position == firstRefused + 1);
        Require(whole.refusal()->line == lines && whole.refusal()->column == column + 1);
        Require(pieces.refusal()->line == lines && pieces.refusal()->column == column + 1);
        Require(pieces.refusal()->before == whole.refusal()->before);
        return;
    }
    // A dump with an address column is refused whole.
    if (whole.addressColumn()) {
        Require(!reg && !whole.refusal());
        return;
    }
    const std::string bytes = checksum::HexTextToBytes(strict);
    Require(reg == checksum::CrcUpdate(checksum::CrcInit, bytes));
    Require(whole.size() == bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckLooseReading(input);
    bool allAccepted = true;
    for (char c : input) allAccepted = allAccepted && IsAcceptedChar(c);

    const auto text = checksum::NormaliseHexText(input);
    Require(text.has_value() == (!input.empty() && allAccepted));
    Require(checksum::FindInvalidHexChar(input).has_value() == !allAccepted);

    const std::string bytes = checksum::HexTextToBytes(input);
    if (!text) {
        Require(bytes.empty());
        return 0;
    }
    Require(IsNormalised(*text));
    Require(bytes.size() == (text->size() + 1) / 3);
    Require(checksum::HexTextToBytes(*text) == bytes);
    if (!text->empty()) Require(checksum::NormaliseHexText(*text) == text);
    return 0;
}
