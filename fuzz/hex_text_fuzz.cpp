// Feeds arbitrary bytes to the hex text operations and checks what must hold for every input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "checksum/checksum.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    bool allAccepted = true;
    for (char c : input) allAccepted = allAccepted && IsAcceptedChar(c);

    std::string text = input;
    const bool ok = checksum::FormatHexData(text);
    Require(ok == (!input.empty() && allAccepted));
    Require(checksum::FindInvalidHexChar(input).has_value() == !allAccepted);

    std::string bytes = "stale";
    checksum::ConvHexToString(input, bytes);
    if (!ok) {
        Require(text == input);
        Require(bytes.empty());
        return 0;
    }
    Require(IsNormalised(text));
    Require(bytes.size() == (text.size() + 1) / 3);

    std::string fromNormalised;
    checksum::ConvHexToString(text, fromNormalised);
    Require(fromNormalised == bytes);

    if (!text.empty()) {
        std::string again = text;
        Require(checksum::FormatHexData(again));
        Require(again == text);
    }
    return 0;
}
