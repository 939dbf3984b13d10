/*
 * Implements the LinkStats paths the inline Good() falls back to, and the merging and summing of
 * counts. Flows get an index on first sight, and each tracked flow gets its own source table.
 * Sources and message counts live in pages of 256 that are made only when first needed, and are
 * capped by kMaxSources and kMaxIds. Past a cap, a source comes back null and is counted as
 * untracked, while a message id goes to otherIds_. Add() merges another LinkStats through these
 * same lookups, so the caps still hold.
 */
#include "mavlink/link_stats.h"

namespace mavlink {
namespace {

template <class T, std::size_t N>
void AddEach(std::array<T, N>& to, const std::array<T, N>& from) {
    for (std::size_t i = 0; i < N; ++i) to[i] += from[i];
}

void Earliest(std::optional<std::uint64_t>& to, std::optional<std::uint64_t> from) {
    // An empty `from` leaves `to` as it is; an empty `to` takes any `from`.
    if (from && (!to || *from < *to)) to = from;
}
void Latest(std::optional<std::uint64_t>& to, std::optional<std::uint64_t> from) {
    if (from && (!to || *from > *to)) to = from;
}

}  // namespace

void MessageCount::Add(const MessageCount& other) {
    if (!message) message = other.message;
    ok += other.ok;
    AddEach(badCrc, other.badCrc);
    unknown += other.unknown;
    truncated += other.truncated;
    Earliest(first, other.first);
    Latest(last, other.last);
}

// (0xFFFFFF >> 8) + 1 gives 65536 page slots, all null until an id falls in one.
LinkStats::LinkStats() : idPages_((kMaxMessageId >> 8) + 1) {}

LinkStats::~LinkStats() = default;

std::uint32_t LinkStats::FlowIndex(const FlowKey& key) {
    const auto found = flowIndex_.find(key);
    if (found != flowIndex_.end()) return found->second;
    // flows_ and flowTables_ grow together, so an index below flows_.size() is valid for both.
    if (flows_.size() >= kMaxFlows) return kOtherFlow;
    const auto index = static_cast<std::uint32_t>(flows_.size());
    flows_.push_back({key, {}});
    flowTables_.push_back(std::make_unique<SourceTable>());
    flowIndex_.emplace(key, index);
    return index;
}

LinkStats::Source* LinkStats::FindSource(std::uint32_t flow, std::uint8_t system, std::uint8_t component) {
    SourceTable& table = flow < flowTables_.size() ? *flowTables_[flow] : plain_;
    auto& page = table.bySystem[system];
    if (!page) {
        // Sources are budgeted a page of 256 at a time, so at most 65536 / 256 = 256 pages exist
        // across all tables.
        if (sources_ + 256 > kMaxSources) return nullptr;
        page = std::make_unique<std::array<Source, 256>>();
        sources_ += 256;
    }
    return &(*page)[component];
}

MessageCount& LinkStats::Message(std::uint32_t id, const MessageInfo* message) {
    if (id > kMaxMessageId) return otherIds_;
    auto& page = idPages_[id >> 8];
    if (page) {
        if (MessageCount* count = (*page)[id & 0xFF]) return *count;
    }
    // The cap is checked only after the lookup, so an id already counted is still found once the
    // cap is reached.
    if (messages_.size() >= kMaxIds) return otherIds_;
    if (!page) page = std::make_unique<std::array<MessageCount*, 256>>();
    // messages_ is a std::map, so this element's address stays valid as other ids are inserted;
    // idPages_ and low_ rely on that.
    MessageCount& count = messages_[id];
    count.message = message;
    (*page)[id & 0xFF] = &count;
    if (id < low_.size()) low_[id] = &count;
    return count;
}

void LinkStats::CountInFlow(Source* source, std::uint32_t flow, const Frame& frame) {
    // kNoFlow is neither below flows_.size() nor kOtherFlow, so a frame without a flow gets no
    // per-flow count.
    SequenceCount* perFlow = flow < flows_.size() ? &flows_[flow].count : flow == kOtherFlow ? &otherFlows_ : nullptr;
    if (!source) {
        ++untrackedSources_;
        // A source past the cap has no sequence state, so its frame adds to the flow's frames but
        // not to its losses or repeats.
        if (perFlow) ++perFlow->frames;
        return;
    }
    const SequenceCount seen = Sequence(*source, frame);
    if (perFlow) perFlow->Add(seen);
}

void LinkStats::BadCrc(const Header& header, const MessageInfo* message, Cause cause) {
    MessageCount& m = Message(header.messageId, message);
    switch (cause) {
        case Cause::NoCrcExtra: ++m.badCrc[kCauseNoCrcExtra]; break;
        case Cause::OtherCrcExtra: ++m.badCrc[kCauseOtherCrcExtra]; break;
        case Cause::TrimmedPayload: ++m.badCrc[kCauseTrimmedPayload]; break;
        case Cause::Damaged:
        // Cause::None is counted as damaged, since no other cause was decided.
        case Cause::None: ++m.badCrc[kCauseDamaged]; break;
    }
}

void LinkStats::UnknownId(const Header& header) { ++Message(header.messageId, nullptr).unknown; }

void LinkStats::Truncated(const Header& header, const MessageInfo* message) { ++Message(header.messageId, message).truncated; }

void LinkStats::Signature(std::uint8_t linkId, SignatureVerdict verdict, bool replay) {
    SignatureCount& s = signatures_[linkId];
    switch (verdict) {
        case SignatureVerdict::Good: ++s.good; break;
        case SignatureVerdict::Bad: ++s.bad; break;
        case SignatureVerdict::Unchecked: ++s.unchecked; break;
        case SignatureVerdict::None: break;
    }
    // The bool adds 1 for a replay and 0 otherwise.
    s.replays += replay;
}

std::map<std::uint16_t, SequenceCount> LinkStats::Sources() const {
    std::map<std::uint16_t, SequenceCount> sources = added_;
    const auto collect = [&](const SourceTable& table) {
        for (std::size_t system = 0; system < 256; ++system) {
            if (!table.bySystem[system]) continue;
            for (std::size_t component = 0; component < 256; ++component) {
                const Source& s = (*table.bySystem[system])[component];
                // For example, system 1 and component 190 give the key 256 + 190 = 446.
                if (s.seen) sources[static_cast<std::uint16_t>(system << 8 | component)].Add(s.count);
            }
        }
    };
    collect(plain_);
    for (const auto& table : flowTables_) collect(*table);
    return sources;
}

SequenceCount LinkStats::Total() const {
    SequenceCount total;
    for (const auto& [key, count] : Sources()) total.Add(count);
    return total;
}

void LinkStats::Add(const LinkStats& other) {
    // Sequence state cannot be joined across captures, so the other's sources go into added_ as
    // totals only.
    for (const auto& [key, count] : other.Sources()) added_[key].Add(count);
    untrackedSources_ += other.untrackedSources_;
    for (const auto& [id, count] : other.messages_) Message(id, count.message).Add(count);
    otherIds_.Add(other.otherIds_);
    for (const FlowCount& f : other.flows_) {
        // Flows are looked up by key, so the same flow in both captures is summed, and flows past
        // the cap go to otherFlows_.
        const std::uint32_t index = FlowIndex(f.key);
        (index < flows_.size() ? flows_[index].count : otherFlows_).Add(f.count);
    }
    otherFlows_.Add(other.otherFlows_);
    for (const auto& [link, s] : other.signatures_) {
        SignatureCount& to = signatures_[link];
        to.good += s.good;
        to.bad += s.bad;
        to.unchecked += s.unchecked;
        to.replays += s.replays;
    }
    Earliest(first_, other.first_);
    Latest(last_, other.last_);
}

}  // namespace mavlink
