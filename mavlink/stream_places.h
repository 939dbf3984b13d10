// Where the bytes of a stream put together from packets (a TCP flow, or a UDP flow joined into
// one stream) came from, so that an event at an offset in the stream names the packet its
// first byte arrived in and its offset there. Events are placed in the order of the stream, so
// what lies before the last one placed is forgotten; at most kMaxPlaces packets are kept, and
// an event before the oldest kept (the start of a garbage run longer than that) is placed by
// its offset in the stream alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "mavlink/tcp_reassembly.h"

namespace mavlink {

class StreamPlaces {
public:
    static constexpr std::size_t kMaxPlaces = 4096;

    // The stream's bytes from offset `at` on came from `origin` on.
    void Add(std::uint64_t at, Origin origin) {
        if (places_.size() == kMaxPlaces) places_.pop_front();
        places_.emplace_back(at, origin);
    }

    // Where the byte at stream offset `at` came from; nullopt when that was forgotten. What
    // lies before the packet that holds it is forgotten now.
    std::optional<Origin> Find(std::uint64_t at) {
        while (places_.size() > 1 && places_[1].first <= at) places_.pop_front();
        if (places_.empty() || places_.front().first > at) return std::nullopt;
        const auto& [start, origin] = places_.front();
        return Origin{origin.packet, origin.offset + (at - start), origin.time};
    }

    // A new stream, from offset 0.
    void Clear() { places_.clear(); }

private:
    std::deque<std::pair<std::uint64_t, Origin>> places_;
};

}  // namespace mavlink
