// Flows of a capture or a live port, one direction each (UDP or TCP, source and destination
// address and port), each with a state of its own, in bounded memory: at most a given number
// are kept, and a new flow past that retires the one least recently seen (which, should it
// come back, starts again as a new flow).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mavlink/packet.h"

namespace mavlink {

struct FlowKey {
    Transport transport = Transport::Udp;
    Endpoint source, destination;

    bool operator==(const FlowKey&) const = default;
    FlowKey Reversed() const { return {transport, destination, source}; }
};

struct FlowKeyHash {
    std::size_t operator()(const FlowKey& key) const noexcept {
        // FNV-1a over what tells flows apart.
        std::uint64_t h = 14695981039346656037ULL;
        const auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ULL; };
        mix(static_cast<std::uint8_t>(key.transport));
        for (const Endpoint* e : {&key.source, &key.destination}) {
            for (const std::uint8_t b : e->address) mix(b);
            mix(static_cast<std::uint8_t>(e->ipv6));
            mix(static_cast<std::uint8_t>(e->port >> 8));
            mix(static_cast<std::uint8_t>(e->port));
        }
        return static_cast<std::size_t>(h);
    }
};

// "udp 192.0.2.1:14550 -> 198.51.100.2:14550".
inline std::string FormatFlow(const FlowKey& key) {
    std::string text = key.transport == Transport::Tcp ? "tcp " : "udp ";
    text += FormatEndpoint(key.source);
    text += " -> ";
    text += FormatEndpoint(key.destination);
    return text;
}

template <class State>
class FlowTable {
public:
    explicit FlowTable(std::size_t maxFlows) : max_(std::max<std::size_t>(maxFlows, 1)) {}

    // The flow's state, or null when the table does not hold it; its place in the order of use
    // stays as it was.
    State* Find(const FlowKey& key) {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : found->second->state.get();
    }

    // The flow's state, made by `make()` when the flow is new; when the table is full, the flow
    // least recently used is first handed to `retire(key, state)` and dropped.
    template <class Make, class Retire>
    State& Get(const FlowKey& key, Make&& make, Retire&& retire) {
        const auto found = index_.find(key);
        if (found != index_.end()) {
            used_.splice(used_.begin(), used_, found->second);
            return *found->second->state;
        }
        if (index_.size() >= max_) {
            Entry& oldest = used_.back();
            retire(oldest.key, *oldest.state);
            index_.erase(oldest.key);
            used_.pop_back();
            ++retired_;
        }
        used_.push_front(Entry{key, next_++, make()});
        index_.emplace(key, used_.begin());
        return *used_.front().state;
    }

    // Every flow handed to `f(key, state)` in the order the flows were first seen, then dropped.
    template <class F>
    void Drain(F&& f) {
        std::vector<Entry*> order;
        for (Entry& e : used_) order.push_back(&e);
        std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->serial < b->serial; });
        for (Entry* e : order) f(e->key, *e->state);
        index_.clear();
        used_.clear();
    }

    std::size_t size() const noexcept { return index_.size(); }
    // Flows retired to make room for others.
    std::uint64_t retired() const noexcept { return retired_; }

private:
    struct Entry {
        FlowKey key;
        std::uint64_t serial;  // the order in which flows were first seen
        std::unique_ptr<State> state;
    };

    std::size_t max_;
    std::list<Entry> used_;  // most recently used first
    std::unordered_map<FlowKey, typename std::list<Entry>::iterator, FlowKeyHash> index_;
    std::uint64_t next_ = 0;
    std::uint64_t retired_ = 0;
};

}  // namespace mavlink
