// Messages by id in pages of 4096 ids, made only where an id falls, and by name; a second
// definition of an id or name is a conflict unless it is the same.
#include "mavlink/message_table.h"

namespace mavlink {

std::string DescribeMessage(const MessageInfo& info) {
    return info.name + " (" + std::to_string(info.id) + ", CRC_EXTRA " + std::to_string(info.crcExtra) + ", length " +
           std::to_string(info.minLength) + ".." + std::to_string(info.maxLength) + ")";
}

MessageTable::MessageTable() : pages_(kPages) {}
MessageTable::MessageTable(MessageTable&&) noexcept = default;
MessageTable& MessageTable::operator=(MessageTable&&) noexcept = default;
MessageTable::~MessageTable() = default;

const MessageInfo* MessageTable::FindName(const std::string& name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

std::optional<Conflict> MessageTable::Add(MessageInfo info) {
    const auto same = [&](const MessageInfo& other) {
        return other.id == info.id && other.name == info.name && other.crcExtra == info.crcExtra &&
               other.minLength == info.minLength && other.maxLength == info.maxLength;
    };
    const MessageInfo* byId = Find(info.id);
    const MessageInfo* byName = FindName(info.name);
    for (const MessageInfo* earlier : {byId, byName})
        if (earlier && !same(*earlier)) return Conflict{earlier};
    if (byId) return std::nullopt;

    const MessageInfo& added = messages_.emplace_back(std::move(info));
    auto& page = pages_[added.id >> kPageBits];
    if (!page) page = std::make_unique<Page>();
    (*page)[added.id & (kPageSize - 1)] = &added;
    byName_.emplace(added.name, &added);
    return std::nullopt;
}

}  // namespace mavlink
