// What checking a frame needs to know about its message, by id: its name, its CRC_EXTRA and the
// payload lengths it may have. Filled from message definitions (dialect.h) or from a table that
// `mavcheck --crc-extra` printed (crc_table.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mavlink/frame.h"

namespace mavlink {

// A place in a file, for messages: line and column count from 1; column 0 when only the line
// is known.
struct Place {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
};

struct MessageInfo {
    std::uint32_t id = 0;
    std::string name;
    std::uint8_t crcExtra = 0;
    std::uint8_t minLength = 0;  // payload without extension fields
    std::uint8_t maxLength = 0;  // payload with them
    Place where;                 // where it was defined
};

// Whether a frame's header declares a length its message allows, as MAVLink decoders check it:
// a v1 frame's len within [min_len, max_len]; a v2 frame's at most max_len (a v2 sender trims
// the payload's trailing zero bytes, so any shorter length is allowed).
inline bool LengthAllowed(const Header& header, const MessageInfo& info) noexcept {
    return header.length <= info.maxLength && (header.version != 1 || header.length >= info.minLength);
}

// "FOO (5, CRC_EXTRA 12, length 4..6)": all that checking uses of a definition.
std::string DescribeMessage(const MessageInfo& info);

// A definition that disagrees with an earlier one of the same id or name.
struct Conflict {
    const MessageInfo* earlier;
};

class MessageTable {
public:
    MessageTable();
    MessageTable(const MessageTable&) = delete;
    MessageTable& operator=(const MessageTable&) = delete;
    MessageTable(MessageTable&&) noexcept;
    MessageTable& operator=(MessageTable&&) noexcept;
    ~MessageTable();

    // Adds a message. The same id or name defined again with another name, id, CRC_EXTRA or
    // lengths is a conflict, and the table keeps the earlier one; defined again identically, it
    // is simply known already.
    std::optional<Conflict> Add(MessageInfo info);

    // The message of that id, if known. Cheap: two array look-ups.
    const MessageInfo* Find(std::uint32_t id) const noexcept {
        if (id > kMaxMessageId) return nullptr;
        const auto& page = pages_[id >> kPageBits];
        return page ? (*page)[id & (kPageSize - 1)] : nullptr;
    }
    const MessageInfo* FindName(const std::string& name) const;

    // In the order added; references stay valid while the table lives.
    const std::deque<MessageInfo>& messages() const noexcept { return messages_; }
    bool empty() const noexcept { return messages_.empty(); }

private:
    static constexpr unsigned kPageBits = 12;
    static constexpr std::uint32_t kPageSize = 1U << kPageBits;
    static constexpr std::uint32_t kPages = (kMaxMessageId >> kPageBits) + 1;
    // A page exists only where some id falls.
    using Page = std::array<const MessageInfo*, kPageSize>;

    std::deque<MessageInfo> messages_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::unordered_map<std::string, const MessageInfo*> byName_;
};

}  // namespace mavlink
