#include "mavlink/scanner.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "checksum/crc.h"

namespace mavlink {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Filled in whole by Evaluate(), which runs once per frame: no member is cleared beforehand.
struct Scanner::Candidate {
    FrameStart::Kind kind;
    bool headerRead;
    std::uint64_t at;     // the start byte
    std::uint64_t owned;  // where its prefix begins
    std::uint64_t end;    // one past its last byte; for Incomplete, as far as it would reach
    Frame frame;
    const MessageInfo* message;
    FrameStatus status;
    std::size_t needs;
    std::optional<std::uint64_t> prefix;

    bool startsFrame() const noexcept { return kind != FrameStart::Kind::NotAFrame; }
    bool complete() const noexcept { return kind == FrameStart::Kind::Complete; }
};

Scanner::Scanner(const MessageTable& table, std::size_t prefixSize, ScanSink& sink)
    : table_(table), prefix_(std::min<std::size_t>(prefixSize, 8)), sink_(sink) {}

Scanner::~Scanner() = default;

void Scanner::Begin() {
    base_ = 0;
    filled_ = 0;
    next_ = 0;
    mode_ = Mode::Frames;
    from_ = 0;
    pending_.reset();
}

std::span<std::uint8_t> Scanner::Room(std::size_t size) {
    // Keep what is still to be looked at and the prefix before it; drop the rest.
    const std::uint64_t keep = std::max(base_, next_ >= prefix_ ? next_ - prefix_ : 0);
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(keep - base_, filled_));
    if (drop != 0) {
        std::memmove(buffer_.get(), buffer_.get() + drop, filled_ - drop);
        filled_ -= drop;
        base_ += drop;
    }
    if (capacity_ < filled_ + size) {
        const std::size_t capacity = std::max(filled_ + size, capacity_ * 2);
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        if (filled_ != 0) std::memcpy(grown.get(), buffer_.get(), filled_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    return {buffer_.get() + filled_, size};
}

void Scanner::Commit(std::size_t size) {
    filled_ += std::min(size, capacity_ - filled_);
    Run(false);
}

void Scanner::Feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kPiece);
        std::memcpy(Room(n).data(), bytes.data(), n);
        Commit(n);
        bytes = bytes.subspan(n);
    }
}

void Scanner::End() {
    Run(true);
    const std::uint64_t end = base_ + filled_;
    if (pending_ && mode_ == Mode::Frames && !pending_->complete()) {
        Emit(*pending_, FrameStatus::Truncated, end);
        from_ = end;
    } else if (pending_ && pending_->end <= end) {
        // Nothing followed that could be looked at: a frame that reaches the end (or, with a
        // prefix, the few bytes before it) frames what is left.
        CloseStretch(pending_->end);
    }
    pending_.reset();
    EmitGarbage(from_, end);
    from_ = next_ = end;
}

// Where the pending decision is due: the position of the next frame's start byte.
std::uint64_t Scanner::DecisionPoint() const noexcept {
    if (pending_) return pending_->end + prefix_;
    return mode_ == Mode::Frames ? from_ + prefix_ : kNever;
}

void Scanner::Run(bool final) {
    const std::uint64_t end = base_ + filled_;
    while (next_ < end) {
        TakeGoodRun(end);
        if (next_ >= end) break;
        next_ = FindStartByte(next_, std::min(end, DecisionPoint()));
        if (next_ >= end || !Look(next_, end, final)) break;
    }
}

// What Look() does for a good frame, without its detours, for as long as good frames follow
// one another where the last one ended, whole, each followed by the start of another (so that
// no rival inside it could win): the common case of a clean capture. Anything else is left to
// Look().
void Scanner::TakeGoodRun(std::uint64_t end) {
    while (mode_ == Mode::Frames && !pending_) {
        // A prefix with no start byte in it is passed over: no frame can begin inside it.
        if (next_ == from_ && prefix_ != 0 && from_ + prefix_ < end && FindStartByte(from_, from_ + prefix_) == from_ + prefix_)
            next_ = from_ + prefix_;
        if (next_ != from_ + prefix_ || next_ >= end) return;
        const std::uint64_t at = next_;
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kMaxFrameSize));
        const FrameStart start = ReadFrameStart(At(at), available);
        if (start.kind != FrameStart::Kind::Complete || start.header.size() > available) return;
        const MessageInfo* message = table_.Find(start.header.messageId);
        if (!message) return;
        const std::uint64_t frameEnd = at + start.header.size();
        if (Followed(frameEnd, end, false) != true) return;
        const auto frame = ReadFrame(At(at), available, start.header);
        if (CrcWithExtra(frame->partialCrc, message->crcExtra) != frame->wireCrc) return;
        ScannedFrame f;
        f.offset = at;
        f.status = FrameStatus::Ok;
        f.frame = *frame;
        f.message = message;
        f.needs = f.has = start.header.size();
        if (prefix_ != 0) f.prefix = PrefixAt(from_);
        sink_.OnFrame(f);
        from_ = next_ = frameEnd;
    }
}

std::uint64_t Scanner::FindStartByte(std::uint64_t from, std::uint64_t to) const noexcept {
    if (from >= to) return from;
    const std::uint8_t* p = At(from);
    const std::uint8_t* const stop = At(to);
#if defined(__SSE2__)
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(kStartV1));
    const __m128i v2 = _mm_set1_epi8(static_cast<char>(kStartV2));
    const auto starts = [&](const std::uint8_t* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, v1), _mm_cmpeq_epi8(bytes, v2))));
    };
    const auto found = [&](const std::uint8_t* at, unsigned mask) {
        return from + static_cast<std::uint64_t>(at - At(from)) + static_cast<unsigned>(__builtin_ctz(mask));
    };
    if (stop - p >= 16) {
        for (; stop - p >= 16; p += 16)
            if (const unsigned mask = starts(p)) return found(p, mask);
        if (p == stop) return to;
        // The last few bytes in one load that ends where the search does, the bytes it shares
        // with the load before left out.
        const std::uint8_t* const last = stop - 16;
        if (const unsigned mask = starts(last) >> (p - last)) return found(p, mask);
        return to;
    }
#endif
    for (; p != stop; ++p)
        if (IsStartByte(*p)) break;
    return from + static_cast<std::uint64_t>(p - At(from));
}

Scanner::Candidate Scanner::Evaluate(std::uint64_t at, std::uint64_t end) const {
    const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kMaxFrameSize));
    const FrameStart start = ReadFrameStart(At(at), available);
    const bool headerRead = start.kind == FrameStart::Kind::Complete;
    const std::size_t needs = headerRead ? start.header.size() : start.needs;
    const MessageInfo* message = headerRead ? table_.Find(start.header.messageId) : nullptr;
    const auto frame = headerRead ? ReadFrame(At(at), available, start.header) : std::nullopt;
    Candidate c;
    c.kind = start.kind;
    c.headerRead = headerRead;
    c.at = c.owned = at;
    c.end = at + needs;
    c.frame.header = start.header;
    c.message = message;
    c.status = FrameStatus::Truncated;
    c.needs = needs;
    if (start.kind == FrameStart::Kind::NotAFrame) return c;
    if (!frame) {
        c.kind = FrameStart::Kind::Incomplete;
        return c;
    }
    c.frame = *frame;
    c.status = !message                                                         ? FrameStatus::UnknownId
               : CrcWithExtra(frame->partialCrc, message->crcExtra) == frame->wireCrc ? FrameStatus::Ok
                                                                                    : FrameStatus::BadCrc;
    return c;
}

std::optional<bool> Scanner::Followed(std::uint64_t after, std::uint64_t end, bool final) const {
    const std::uint64_t next = after + prefix_;
    if (next >= end) {
        if (!final) return std::nullopt;
        return after <= end;
    }
    const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(end - next, kMaxFrameSize));
    // Three bytes tell a start byte and, for v2, whether its flags are understood.
    if (available < 3 && !final) return std::nullopt;
    return ReadFrameStart(At(next), available).kind != FrameStart::Kind::NotAFrame;
}

Scanner::Contest Scanner::Rivals(const Candidate& c, std::uint64_t end, bool final) {
    // Followed by the start of another frame, it keeps its place against any rival.
    const std::optional<bool> followed = Followed(c.end, end, final);
    if (followed == true) return Contest::Keep;
    for (std::uint64_t at = FindStartByte(c.at + 1, c.end); at < c.end; at = FindStartByte(at + 1, c.end)) {
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kMaxFrameSize));
        const FrameStart start = ReadFrameStart(At(at), available);
        if (start.kind == FrameStart::Kind::NotAFrame) continue;
        if (start.kind == FrameStart::Kind::Incomplete) {
            if (final) continue;
            return Contest::Undecided;
        }
        const MessageInfo* message = table_.Find(start.header.messageId);
        if (!message) continue;
        const auto rival = ReadFrame(At(at), available, start.header);
        if (!rival) {
            if (final) continue;
            return Contest::Undecided;
        }
        if (CrcWithExtra(rival->partialCrc, message->crcExtra) != rival->wireCrc) continue;
        const auto rivalFollowed = Followed(at + start.header.size(), end, final);
        if (!followed || !rivalFollowed) return Contest::Undecided;
        if (!*followed && *rivalFollowed) return Contest::Yield;
    }
    return Contest::Keep;
}

bool Scanner::Explained(const Candidate& c) const noexcept {
    if (!c.complete()) return false;
    if (c.status == FrameStatus::BadCrc && c.frame.partialCrc == c.frame.wireCrc) return true;
    return MatchingCrcExtra(c.frame.partialCrc, c.frame.wireCrc).has_value();
}

bool Scanner::Look(std::uint64_t at, std::uint64_t end, bool final) {
    Candidate c = Evaluate(at, end);
    // A frame is judged once all its bytes are here, or the segment has ended without them.
    if (c.kind == FrameStart::Kind::Incomplete && !final) return false;
    if (c.complete() && c.status == FrameStatus::Ok) {
        const Contest contest = Rivals(c, end, final);
        if (contest == Contest::Undecided) return false;
        if (contest == Contest::Keep) {
            TakeGood(c);
            return true;
        }
        c.kind = FrameStart::Kind::NotAFrame;  // a check by chance: what it covers is looked at on
    }
    next_ = at + 1;
    const bool due = at == DecisionPoint();
    const auto own = [&](Candidate& candidate, std::uint64_t owned) {
        Own(candidate, owned);
        pending_ = std::make_unique<Candidate>(std::move(candidate));
    };
    if (mode_ == Mode::Frames) {
        if (!due) return true;
        if (!c.startsFrame()) {
            // The run ends here. Its last frame stands if its CRC is explained; the rest is garbage.
            if (pending_ && Explained(*pending_)) {
                Emit(*pending_, pending_->status, pending_->end);
                from_ = pending_->end;
            }
            ToGarbage(from_);
            return true;
        }
        if (pending_) {
            // The pending frame is followed by another: it frames its stretch so far.
            Emit(*pending_, pending_->status, pending_->end);
            from_ = pending_->end;
        }
        own(c, from_);
        return true;
    }
    if (pending_ && due) {
        if (c.startsFrame()) {
            // A run of frames begins again.
            const Candidate first = *pending_;
            EmitGarbage(from_, first.owned);
            Emit(first, first.status, first.end);
            mode_ = Mode::Frames;
            from_ = first.end;
            own(c, from_);
            return true;
        }
        pending_.reset();
    }
    if (!pending_ && Explained(c)) own(c, PrefixStart(at));
    return true;
}

std::uint64_t Scanner::PrefixStart(std::uint64_t at) const noexcept {
    return std::max(from_, at >= prefix_ ? at - prefix_ : 0);
}

std::uint64_t Scanner::PrefixAt(std::uint64_t at) const noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < prefix_; ++i) value = value << 8 | At(at)[i];
    return value;
}

void Scanner::Own(Candidate& c, std::uint64_t owned) const noexcept {
    c.owned = owned;
    if (prefix_ != 0 && owned + prefix_ == c.at) c.prefix = PrefixAt(owned);
}

void Scanner::TakeGood(Candidate& c) {
    Own(c, PrefixStart(c.at));
    CloseStretch(c.owned);
    Emit(c, FrameStatus::Ok, c.end);
    mode_ = Mode::Frames;
    from_ = next_ = c.end;
}

// Reports what lies before `upTo`, where a good frame's prefix begins.
void Scanner::CloseStretch(std::uint64_t upTo) {
    if (pending_ && pending_->complete() && pending_->end == upTo) {
        EmitGarbage(from_, pending_->owned);
        Emit(*pending_, pending_->status, pending_->end);
        from_ = upTo;
    }
    pending_.reset();
    EmitGarbage(from_, upTo);
    from_ = std::max(from_, upTo);
}

void Scanner::ToGarbage(std::uint64_t from) {
    mode_ = Mode::Garbage;
    from_ = from;
    pending_.reset();
}

void Scanner::Emit(const Candidate& c, FrameStatus status, std::uint64_t end) {
    ScannedFrame f;
    f.offset = c.at;
    f.status = status;
    f.frame = c.frame;
    f.headerComplete = c.headerRead;
    f.message = c.message;
    f.needs = c.needs;
    f.has = static_cast<std::size_t>(std::min<std::uint64_t>(end, c.end) - c.at);
    f.prefix = c.prefix;
    sink_.OnFrame(f);
}

void Scanner::EmitGarbage(std::uint64_t from, std::uint64_t to) {
    if (to > from) sink_.OnGarbage({from, to - from});
}

}  // namespace mavlink
