// The search for frames: the run from a stretch's start followed frame to frame while it holds,
// and every start byte looked at once it has broken, with the runs that begin there tracked
// until the next good frame tells which one, if any, ends exactly where it begins.
#include "mavlink/scanner.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "checksum/crc.h"

namespace mavlink {

// Filled in whole by Evaluate(), which runs once per look at a position: no member is cleared
// beforehand.
struct Scanner::Candidate {
    FrameStart::Kind kind;
    bool headerRead;
    std::uint64_t at;   // the start byte
    std::uint64_t end;  // one past its last byte; when cut short, as far as it would reach
    Frame frame;        // the header alone unless complete; of an unknown id, without partialCrc
    const MessageInfo* message;
    bool lengthAllowed;  // by its message, when it has one
    bool checks;         // its CRC, with its message's CRC_EXTRA
    std::size_t needs;

    bool complete() const noexcept { return kind == FrameStart::Kind::Complete; }
    bool cutShort() const noexcept { return kind == FrameStart::Kind::Incomplete; }
    bool good() const noexcept { return complete() && message && checks; }
    // A frame that does not check but may stand in a run: an unknown id, or a bad CRC with a
    // length its message allows.
    bool element() const noexcept { return complete() && (!message || (!checks && lengthAllowed)); }
    // Cut short for now, and still able to become a good frame once its bytes come.
    bool mayBecomeGood() const noexcept { return cutShort() && (!headerRead || message); }
};

Scanner::Scanner(const MessageTable& table, std::size_t prefixSize, ScanSink& sink)
    : table_(table), prefix_(std::min<std::size_t>(prefixSize, 8)), sink_(sink) {}

Scanner::~Scanner() = default;

void Scanner::Begin() {
    base_ = 0;
    filled_ = 0;
    NewStretch(0);
}

void Scanner::NewStretch(std::uint64_t at) {
    state_.mode = State::Mode::Run;
    state_.stretch = state_.frontier = state_.next = at;
    state_.run.clear();
    NewEpoch();
}

std::span<std::uint8_t> Scanner::Room(std::size_t size) {
    // Keep what may be looked at again: the whole stretch while its run is followed (a broken
    // run is searched again from its start), else what is still to be looked at and the prefix
    // before it, and the frames of the chains that may still be reported.
    std::uint64_t keep = state_.stretch;
    if (state_.mode == State::Mode::Search) {
        keep = std::max(keep, state_.next >= prefix_ ? state_.next - prefix_ : 0);
        for (const std::size_t slot : used_)
            if (const Chain& chain = chains_[slot]; chain.epoch == state_.epoch && chain.frontier >= state_.next)
                keep = std::min(keep, chain.start);
    }
    keep = std::max(keep, base_);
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
    Run(Phase::More);
}

void Scanner::Feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kPiece);
        std::memcpy(Room(n).data(), bytes.data(), n);
        Commit(n);
        bytes = bytes.subspan(n);
    }
}

void Scanner::Settle() {
    // Decided with what is at hand, as if no more came; what was reported stands, and the rest
    // is looked at again, as it was, once more comes.
    const State before = state_;
    struct Live {
        std::size_t slot;
        Chain chain;
        std::vector<ScannedFrame> frames;
    };
    std::vector<Live> live;
    for (const std::size_t slot : used_)
        if (Chain& chain = chains_[slot]; chain.epoch == state_.epoch) live.push_back({slot, chain, FramesOf(chain)});
    emitted_ = false;
    Run(Phase::Paused);
    if (emitted_) {
        NewStretch(state_.stretch);
        return;
    }
    state_ = before;
    NewEpoch();
    for (Live& l : live) {
        Chain& restored = Slot(l.slot);
        restored.start = l.chain.start;
        restored.frontier = l.chain.frontier;
        restored.epoch = state_.epoch;
        FramesOf(restored) = std::move(l.frames);
    }
}

void Scanner::End() {
    Run(Phase::Final);
    NewStretch(base_ + filled_);
}

void Scanner::Run(Phase phase) {
    for (;;) {
        if (state_.mode == State::Mode::Run) {
            if (!StepRun(phase)) return;
        } else if (!StepSearch(phase)) {
            return;
        }
    }
}

// ----- following the run from the stretch's start --------------------------------------------

// What StepRun() does for a good frame, without its detours, for as long as good frames follow
// one another where the last one ended, whole, each followed by the start of another (so that
// no rival inside it could win): the common case of a clean capture.
void Scanner::TakeGoodRun(std::uint64_t end) {
    State& s = state_;
    // One frame report for the whole run, each frame's fields set in it: a clean capture has a
    // good frame every few dozen bytes.
    ScannedFrame f;
    f.status = FrameStatus::Ok;
    while (s.run.empty()) {
        const std::uint64_t at = s.frontier + prefix_;
        if (at >= end) return;
        // A prefix with a start byte in it may hold a good frame: that is StepRun's to see.
        if (prefix_ != 0 && FindStartByte(s.frontier, at) != at) return;
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kMaxFrameSize));
        const FrameStart start = ReadFrameStart(At(at), available);
        if (start.kind != FrameStart::Kind::Complete || start.header.size() > available) return;
        const MessageInfo* message = table_.Find(start.header.messageId);
        if (!message) return;
        const std::uint64_t frameEnd = at + start.header.size();
        if (Followed(frameEnd, end, Phase::More) != true) return;
        const auto frame = ReadFrame(At(at), available, start.header);
        if (CrcWithExtra(frame->partialCrc, message->crcExtra) != frame->wireCrc) return;
        f.offset = at;
        f.frame = *frame;
        f.message = message;
        f.needs = f.has = start.header.size();
        if (prefix_ != 0) f.prefix = PrefixOf(at);
        if (start.header.isSigned()) ReadSignature(f, At(at));
        Emit(f);
        f.signature = {};
        s.stretch = s.frontier = frameEnd;
    }
}

bool Scanner::StepRun(Phase phase) {
    const std::uint64_t end = base_ + filled_;
    TakeGoodRun(end);
    State& s = state_;
    const std::uint64_t at = s.frontier + prefix_;
    // A good frame that begins where a prefix is due comes first.
    if (prefix_ != 0) {
        const std::uint64_t stop = std::min(at, end);
        for (std::uint64_t p = FindStartByte(s.frontier, stop); p < stop; p = FindStartByte(p + 1, stop)) {
            const Candidate c = Evaluate(p, end);
            if (c.good()) {
                const Contest contest = Rivals(c, end, phase);
                if (contest == Contest::Keep) {
                    CloseRun(c);
                    return true;
                }
                if (contest == Contest::Undecided) return false;
            } else if (phase != Phase::Final && c.mayBecomeGood()) {
                return false;
            }
        }
    }
    if (at >= end) {
        // No byte of the next frame is here: the run frames what there is.
        if (phase == Phase::Final) {
            ReleaseRun();
            EmitGarbage(s.frontier, end);  // a prefix cut short
            s.stretch = s.frontier = end;
        } else if (phase == Phase::Paused && !s.run.empty()) {
            ReleaseRun();
        }
        return false;
    }
    const Candidate c = Evaluate(at, end);
    if (c.good()) {
        switch (Rivals(c, end, phase)) {
            case Contest::Keep: CloseRun(c); return true;
            case Contest::Undecided: return false;
            case Contest::Yield: Break(); return true;
        }
    }
    if (c.element()) {
        // A frame of an unknown id hides no good frame.
        if (!c.message) {
            const Inner inner = Inside(c, end, phase);
            if (inner == Inner::Wait) return false;
            if (inner == Inner::GoodFrame) {
                Break();
                return true;
            }
        }
        Hold(c);
        return true;
    }
    if (!c.cutShort()) {
        // Not a frame, or a bad CRC with a length its message does not allow.
        Break();
        return true;
    }
    // Cut short: waited for while it may still become a good frame (or, of a known id, carry
    // its own payload); one that cannot hides no good frame.
    if (phase != Phase::Final && c.mayBecomeGood()) return false;
    if (Inside(c, end, phase) == Inner::GoodFrame) {
        Break();
        return true;
    }
    if (phase != Phase::Final) return false;
    if (c.headerRead && c.message && !c.lengthAllowed) {
        Break();
        return true;
    }
    ReleaseRun();
    Emit(Scanned(c, FrameStatus::Truncated, end));
    s.stretch = s.frontier = end;
    return false;
}

void Scanner::Hold(const Candidate& c) {
    State& s = state_;
    s.run.push_back(Scanned(c, c.message ? FrameStatus::BadCrc : FrameStatus::UnknownId, c.end));
    s.frontier = c.end;
    if (s.run.size() >= kRunHeld) ReleaseRun();
}

// The run frames the stretch up to its frontier.
void Scanner::ReleaseRun() {
    State& s = state_;
    for (ScannedFrame& f : s.run) EmitHeld(f);
    NewStretch(s.frontier);
}

// A good frame where the run ends (or in the prefix due there) closes the stretch.
void Scanner::CloseRun(const Candidate& good) {
    for (ScannedFrame& f : state_.run) EmitHeld(f);
    Emit(Scanned(good, FrameStatus::Ok, good.end));
    NewStretch(good.end);
}

// The run from the stretch's start does not frame it: every start byte in it is looked at.
void Scanner::Break() {
    State& s = state_;
    s.mode = State::Mode::Search;
    s.next = s.stretch;
    s.run.clear();
    NewEpoch();
}

// ----- searching a stretch whose run broke ----------------------------------------------------

bool Scanner::StepSearch(Phase phase) {
    const std::uint64_t end = base_ + filled_;
    State& s = state_;
    const std::uint64_t at = FindStartByte(s.next, end);
    if (at >= end) {
        s.next = end;
        if (phase != Phase::More) CloseAtEnd(end, phase);
        return false;
    }
    const Candidate c = Evaluate(at, end);
    if (c.cutShort()) {
        // Wait for its bytes: it may be a good frame, or a frame of a run. Paused, only for the first.
        if (phase == Phase::More || (phase == Phase::Paused && c.mayBecomeGood())) {
            s.next = at;
            return false;
        }
    } else if (c.good()) {
        const Contest contest = Rivals(c, end, phase);
        if (contest == Contest::Undecided && phase != Phase::Paused) {
            s.next = at;
            return false;
        }
        if (contest != Contest::Yield) {
            CloseSearch(c);
            return true;
        }
    } else if (c.element()) {
        s.next = at + 1;
        Link(c);
        return true;
    }
    s.next = at + 1;
    return true;
}

Scanner::Chain& Scanner::Slot(std::uint64_t frontier) {
    if (chains_.empty()) chains_.resize(kChainSlots);
    const std::size_t slot = static_cast<std::size_t>(frontier % kChainSlots);
    Chain& chain = chains_[slot];
    if (chain.listed != state_.epoch) {
        chain.listed = state_.epoch;
        used_.push_back(slot);
    }
    return chain;
}

std::vector<ScannedFrame>& Scanner::FramesOf(Chain& chain) {
    if (chain.frames == Chain::kNoFrames) {
        chain.frames = static_cast<std::uint32_t>(frames_.size());
        frames_.emplace_back();
    }
    return frames_[chain.frames];
}

Scanner::Chain* Scanner::LiveChain(std::uint64_t frontier) noexcept {
    if (chains_.empty()) return nullptr;
    Chain& chain = chains_[frontier % kChainSlots];
    return chain.epoch == state_.epoch && chain.frontier == frontier ? &chain : nullptr;
}

// `c` continues the run that ends where it begins, or begins one; of two runs that come to end
// at the same place, the one that began first is kept.
void Scanner::Link(const Candidate& c) {
    State& s = state_;
    Chain* from = LiveChain(c.at);
    const std::uint64_t start = from ? from->start : std::max(s.stretch, c.at >= prefix_ ? c.at - prefix_ : 0);
    const std::uint64_t frontier = c.end + prefix_;
    Chain& to = Slot(frontier);
    if (to.epoch == s.epoch && to.frontier == frontier && to.start <= start) {
        if (from) from->epoch = 0;
        return;
    }
    if (from) {
        std::swap(to.frames, from->frames);
        from->epoch = 0;
    } else {
        FramesOf(to).clear();
    }
    to.start = start;
    to.frontier = frontier;
    to.epoch = s.epoch;
    std::vector<ScannedFrame>& frames = FramesOf(to);
    frames.push_back(Scanned(c, c.message ? FrameStatus::BadCrc : FrameStatus::UnknownId, c.end));
    if (frames.size() >= kRunHeld) ReleaseChain(to);
}

// Garbage up to where the chain begins, then its frames: the stretch up to where it ends.
void Scanner::ReleaseChain(Chain& chain) {
    EmitGarbage(state_.stretch, chain.start);
    for (ScannedFrame& f : FramesOf(chain)) EmitHeld(f);
    NewStretch(chain.frontier - prefix_);
}

// The good frame `good` closes the stretch: a run ending exactly where its prefix begins is
// found after the garbage before it.
void Scanner::CloseSearch(const Candidate& good) {
    State& s = state_;
    if (Chain* chain = LiveChain(good.at)) {
        EmitGarbage(s.stretch, chain->start);
        for (ScannedFrame& f : FramesOf(*chain)) EmitHeld(f);
    } else {
        EmitGarbage(s.stretch, std::max(s.stretch, good.at >= prefix_ ? good.at - prefix_ : 0));
    }
    Emit(Scanned(good, FrameStatus::Ok, good.end));
    NewStretch(good.end);
}

// The bytes at hand end the stretch (for good, or for now): a run that ends there, or in the
// prefix due there, frames what is before it.
void Scanner::CloseAtEnd(std::uint64_t end, Phase phase) {
    State& s = state_;
    Chain* found = nullptr;
    for (std::uint64_t frontier = end; frontier <= end + prefix_; ++frontier)
        if (Chain* chain = LiveChain(frontier); chain && (!found || chain->start < found->start)) found = chain;
    if (phase == Phase::Paused) {
        if (found) ReleaseChain(*found);
        return;
    }
    if (found) {
        EmitGarbage(s.stretch, found->start);
        for (ScannedFrame& f : FramesOf(*found)) EmitHeld(f);
        EmitGarbage(found->frontier - prefix_, end);
    } else {
        EmitGarbage(s.stretch, end);
    }
    NewStretch(end);
}

// ----- looking at one position ----------------------------------------------------------------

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
    // Of an unknown id, what the CRC is over is wanted only if the frame is reported.
    const auto frame = !headerRead                          ? std::nullopt
                       : message                            ? ReadFrame(At(at), available, start.header)
                       : available >= start.header.size() ? std::optional<Frame>(Frame{start.header, WireCrc(At(at), start.header), 0})
                                                            : std::nullopt;
    Candidate c;
    c.kind = start.kind;
    c.headerRead = headerRead;
    c.at = at;
    c.end = at + needs;
    c.frame.header = start.header;
    c.message = message;
    c.lengthAllowed = message && LengthAllowed(start.header, *message);
    c.checks = false;
    c.needs = needs;
    if (start.kind == FrameStart::Kind::NotAFrame) return c;
    if (!frame) {
        c.kind = FrameStart::Kind::Incomplete;
        return c;
    }
    c.frame = *frame;
    c.checks = message && CrcWithExtra(frame->partialCrc, message->crcExtra) == frame->wireCrc;
    return c;
}

std::optional<bool> Scanner::Followed(std::uint64_t after, std::uint64_t end, Phase phase) const {
    const std::uint64_t next = after + prefix_;
    const bool final = phase == Phase::Final;
    if (next >= end) {
        if (!final) return std::nullopt;
        return after <= end;
    }
    const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(end - next, kMaxFrameSize));
    // Three bytes tell a start byte and, for v2, whether its flags are understood.
    if (available < 3 && !final) return std::nullopt;
    return ReadFrameStart(At(next), available).kind != FrameStart::Kind::NotAFrame;
}

Scanner::Contest Scanner::Rivals(const Candidate& c, std::uint64_t end, Phase phase) const {
    // Followed by the start of another frame, it keeps its place against any rival.
    const std::optional<bool> followed = Followed(c.end, end, phase);
    if (followed == true) return Contest::Keep;
    const bool final = phase == Phase::Final;
    Contest contest = Contest::Keep;
    for (std::uint64_t at = FindStartByte(c.at + 1, c.end); at < c.end; at = FindStartByte(at + 1, c.end)) {
        const Candidate rival = Evaluate(at, end);
        if (rival.cutShort()) {
            if (!final && rival.mayBecomeGood()) contest = Contest::Undecided;
            continue;
        }
        if (!rival.good()) continue;
        const auto rivalFollowed = Followed(rival.end, end, phase);
        if (!followed || !rivalFollowed) contest = Contest::Undecided;
        else if (!*followed && *rivalFollowed) return Contest::Yield;
    }
    // Paused, what cannot be told yet is decided for the frame that is here.
    return phase == Phase::Paused ? Contest::Keep : contest;
}

Scanner::Inner Scanner::Inside(const Candidate& c, std::uint64_t end, Phase phase) const {
    const std::uint64_t stop = std::min(c.end, end);
    Inner inner = Inner::None;
    for (std::uint64_t at = FindStartByte(c.at + 1, stop); at < stop; at = FindStartByte(at + 1, stop)) {
        const Candidate rival = Evaluate(at, end);
        if (rival.good()) return Inner::GoodFrame;
        if (phase != Phase::Final && rival.mayBecomeGood()) inner = Inner::Wait;
    }
    return inner;
}

std::optional<std::uint64_t> Scanner::PrefixOf(std::uint64_t at) const noexcept {
    // Following the run, what lies before its frontier belongs to the frames held.
    const std::uint64_t from = state_.mode == State::Mode::Run ? state_.frontier : state_.stretch;
    if (prefix_ == 0 || at < prefix_ || at - prefix_ < from) return std::nullopt;
    std::uint64_t value = 0;
    for (const std::uint8_t* p = At(at - prefix_); p != At(at); ++p) value = value << 8 | *p;
    return value;
}

ScannedFrame Scanner::Scanned(const Candidate& c, FrameStatus status, std::uint64_t end) const {
    ScannedFrame f;
    f.offset = c.at;
    f.status = status;
    f.frame = c.frame;
    f.headerComplete = c.headerRead;
    f.message = c.message;
    f.needs = c.needs;
    f.has = static_cast<std::size_t>(std::min(end, c.end) - c.at);
    f.prefix = PrefixOf(c.at);
    if (status == FrameStatus::Ok && c.frame.header.isSigned()) ReadSignature(f, At(c.at));
    return f;
}

void Scanner::ReadSignature(ScannedFrame& f, const std::uint8_t* bytes) const noexcept {
    const std::size_t size = f.frame.header.size();
    f.signature.present = true;
    f.signature.block = ReadSignatureBlock(bytes + size - kSignatureSize);
    if (key_) f.signature.valid = key_->Verifies({bytes, size});
}

void Scanner::EmitHeld(ScannedFrame& f) {
    if (f.status == FrameStatus::UnknownId) f.frame.partialCrc = PartialCrc(At(f.offset), f.frame.header);
    Emit(f);
}

void Scanner::Emit(const ScannedFrame& f) {
    emitted_ = true;
    sink_.OnFrame(f);
}

void Scanner::EmitGarbage(std::uint64_t from, std::uint64_t to) {
    if (to <= from) return;
    emitted_ = true;
    sink_.OnGarbage({from, to - from});
}

}  // namespace mavlink
