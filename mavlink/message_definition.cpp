// CRC_EXTRA computed from a definition: the fields in the order they travel, their text fed to
// the CRC, the result folded into one byte.
#include "mavlink/message_definition.h"

#include <algorithm>

#include "checksum/crc.h"
#include "common/escape.h"

namespace mavlink {

// stable_sort on the element size keeps the written order among equal sizes. For example, uint8_t
// a, uint32_t b, uint16_t c[2] travel as b, c, a. Extensions are appended after the sort, in the
// order written.
std::vector<const Field*> WireOrder(const MessageDefinition& message) {
    std::vector<const Field*> order;
    for (const Field& f : message.fields)
        if (!f.extension) order.push_back(&f);
    std::stable_sort(order.begin(), order.end(),
                     [](const Field* a, const Field* b) { return a->elementSize > b->elementSize; });
    for (const Field& f : message.fields)
        if (f.extension) order.push_back(&f);
    return order;
}

namespace {

// The text, each array length appended by `appendLength`.
template <class AppendLength>
std::string BuildCrcExtraText(const MessageDefinition& message, AppendLength appendLength) {
    std::string text = message.name + " ";
    for (const Field* f : WireOrder(message)) {
        // Extensions always come last in WireOrder, so the first one ends the text.
        if (f->extension) break;
        text += f->type + " " + f->name + " ";
        // The length goes in as a single byte.
        if (f->arrayLength != 0) appendLength(text, static_cast<unsigned char>(f->arrayLength));
    }
    return text;
}

}  // namespace

std::string CrcExtraText(const MessageDefinition& message) {
    return BuildCrcExtraText(message, [](std::string& text, unsigned char length) { text += static_cast<char>(length); });
}

std::string ShownCrcExtraText(const MessageDefinition& message) {
    return BuildCrcExtraText(message, common::AppendHexEscape);
}

std::uint8_t CrcExtra(const MessageDefinition& message) {
    const std::uint16_t crc = checksum::CrcUpdate(checksum::CrcInit, CrcExtraText(message));
    // Folding example: a CRC of 0x1234 gives 0x34 ^ 0x12 = 0x26.
    return static_cast<std::uint8_t>((crc & 0xFF) ^ (crc >> 8));
}

MessageInfo Summarise(const MessageDefinition& message) {
    unsigned minLength = 0, maxLength = 0;
    for (const Field& f : message.fields) {
        // Extensions count toward the maximum length only.
        if (!f.extension) minLength += f.size();
        maxLength += f.size();
    }
    return {message.id, message.name, CrcExtra(message), static_cast<std::uint8_t>(minLength),
            static_cast<std::uint8_t>(maxLength), message.where};
}

}  // namespace mavlink
