// Finds the frames in a stream of bytes, good frames first, in bounded memory.
//
// A frame is good when its CRC checks with its message's CRC_EXTRA, whatever length it declares.
// What lies between two good frames (or between one and the start or end of the segment) is a
// stretch. A stretch is a run of frames that do not check (a bad CRC for a known id, an unknown
// id otherwise) only when the lengths their headers declare frame it exactly, each frame
// beginning where the one before it ended, and each frame of a known id declares a length its
// message allows: a v1 frame's len within [min_len, max_len], a v2 frame's at most max_len.
// Otherwise the stretch is garbage, and a run of such frames that ends exactly where the good
// frame after it begins is still found, after the garbage. A frame cut short by the end of the
// segment is truncated when the run from the stretch's start reaches it (and, of a known id,
// it declares a length its message allows).
//
// Good frames first: at any byte that begins no good frame the search moves on by one, so a
// false start byte, however long a length it claims, costs no good frame that begins inside it.
// One exception: a run that frames its stretch exactly from its start is taken whole, so a
// bad frame of a known id that carries frames in its payload (a file transfer, a tunnel) is
// that frame, and what it carries is not counted; a frame of an unknown id, whose length
// nothing bounds, never hides a good frame. Should a false start's CRC check by chance (one in
// 65536), a good frame inside it still wins when it is followed by the start of another frame
// and the false one is not; deciding that may take the three bytes after it.
//
// What is decided goes to the sink at once, in order: a good frame as soon as its bytes are here
// (or the three after it, when a rival inside it asks for them); a stretch when the good frame
// after it begins, or the segment ends. When the input pauses, Settle() decides what the bytes
// at hand can: a good frame no longer waits for what follows it, something that can no longer
// become a good frame no longer holds back those after it, and a run of frames that ends exactly
// where the bytes end is taken as frames. So that memory stays bounded, a run of kRunHeld frames
// framing one another exactly is taken as frames without waiting for the good frame after it.
//
// Capture formats that put something before every frame (the 8-byte time stamp of a .tlog
// record) give its size as a prefix: each frame is preceded by its own, which is not garbage.
//
// The bytes of one stream or datagram (a segment) are handed over in pieces of any size, the
// last followed by End(); what is found is the same however the pieces fall, unless Settle()
// decided something early.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "mavlink/frame.h"
#include "mavlink/message_table.h"
#include "mavlink/signing.h"

namespace mavlink {

enum class FrameStatus { Ok, BadCrc, UnknownId, Truncated };

// What a good signed frame's signature block says, read while its bytes were at hand.
struct ScannedSignature {
    bool present = false;       // a good signed v2 frame
    SignatureBlock block;       // its link id and time stamp
    std::optional<bool> valid;  // checked with the key, when one was given
};

struct ScannedFrame {
    std::uint64_t offset = 0;  // of the start byte, from the start of the segment
    FrameStatus status = FrameStatus::Ok;
    Frame frame;                           // the header alone for Truncated
    bool headerComplete = true;            // false for a frame cut short inside its header
    const MessageInfo* message = nullptr;  // null when the id is unknown
    std::size_t needs = 0, has = 0;        // Truncated: the bytes a frame needs, and those there
    std::optional<std::uint64_t> prefix;   // the prefix before the frame, read big-endian
    ScannedSignature signature;
};

struct GarbageRun {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

class ScanSink {
public:
    virtual ~ScanSink() = default;
    virtual void OnFrame(const ScannedFrame& frame) = 0;
    virtual void OnGarbage(const GarbageRun& run) = 0;
};

class Scanner {
public:
    // `prefixSize` bytes precede each frame (0, or 8 for a .tlog); at most 8.
    Scanner(const MessageTable& table, std::size_t prefixSize, ScanSink& sink);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The most that is worth handing over at once: Feed() copies in pieces of this size, so what
    // is held stays bounded; small enough that what is looked at again is still in the cache.
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    // The frames of a run held while it waits for the good frame after it.
    static constexpr std::size_t kRunHeld = 64;

    // Good signed frames are checked with this key from now on (none: their signatures are read,
    // not checked). The key must outlive the scanner.
    void SetKey(const SecretKey* key) noexcept { key_ = key; }

    // Starts a segment, at offset 0.
    void Begin();
    // Room for `size` more bytes, to be written and then handed over with Commit().
    std::span<std::uint8_t> Room(std::size_t size);
    void Commit(std::size_t size);
    void Feed(std::span<const std::uint8_t> bytes);
    // The input has paused: decides what the bytes at hand can decide; the segment goes on.
    void Settle();
    // The segment has ended: everything is resolved and reported.
    void End();

private:
    // More: bytes may follow. Paused: they may, but what can be decided now is. Final: none will.
    enum class Phase { More, Paused, Final };
    enum class Contest { Keep, Yield, Undecided };
    enum class Inner { None, GoodFrame, Wait };
    struct Candidate;
    // Frames that frame one another exactly, from `start` (where the first one's prefix begins)
    // to `frontier` (where the next one's start byte is due).
    struct Chain {
        static constexpr std::uint32_t kNoFrames = ~std::uint32_t{0};
        std::uint64_t start = 0;
        std::uint64_t frontier = 0;
        std::uint64_t epoch = 0;   // the stretch it belongs to; any other (0 for none) is a dead chain
        std::uint64_t listed = 0;  // the epoch in which its slot was put in used_
        std::uint32_t frames = kNoFrames;  // its frames, in frames_, once it has had any
    };
    // Where the search stands: everything that Settle() may have to undo.
    struct State {
        // Run: the run from the stretch's start is followed from frame to frame; Search: it broke,
        // and every start byte is looked at.
        enum class Mode { Run, Search } mode = Mode::Run;
        std::uint64_t stretch = 0;   // where what is not yet reported begins
        std::uint64_t frontier = 0;  // Run: where the held run ends
        std::uint64_t next = 0;      // Search: the next position to look at
        std::uint64_t epoch = 0;        // of the chains that belong to it
        std::vector<ScannedFrame> run;  // Run: the frames of the run, held
    };
    static constexpr std::size_t kChainSlots = 512;  // more than a frame and a prefix can span
    static_assert(kChainSlots > kMaxFrameSize + 8);

    void Run(Phase phase);
    bool StepRun(Phase phase);
    bool StepSearch(Phase phase);
    // Good frames that follow one another, each followed by the start of another: a clean capture.
    void TakeGoodRun(std::uint64_t end);
    Candidate Evaluate(std::uint64_t at, std::uint64_t end) const;
    // Whether the good frame `c` keeps its place against good frames that start inside it.
    Contest Rivals(const Candidate& c, std::uint64_t end, Phase phase) const;
    // Whether a frame ending at `after` is followed by the start of another, or by the end;
    // nullopt while the bytes that tell are still to come.
    std::optional<bool> Followed(std::uint64_t after, std::uint64_t end, Phase phase) const;
    // Whether a good frame begins inside `c`, or may once more bytes come.
    Inner Inside(const Candidate& c, std::uint64_t end, Phase phase) const;
    std::uint64_t FindStartByte(std::uint64_t from, std::uint64_t to) const noexcept;
    // The prefix of a frame at `at`, if all of it lies within what is not yet taken.
    std::optional<std::uint64_t> PrefixOf(std::uint64_t at) const noexcept;
    ScannedFrame Scanned(const Candidate& c, FrameStatus status, std::uint64_t end) const;
    // A good signed frame's signature block read from its bytes, and checked with the key if any.
    void ReadSignature(ScannedFrame& f, const std::uint8_t* bytes) const noexcept;

    void Hold(const Candidate& c);
    void ReleaseRun();
    void CloseRun(const Candidate& good);
    void Break();
    void Link(const Candidate& c);
    void ReleaseChain(Chain& chain);
    Chain* LiveChain(std::uint64_t frontier) noexcept;
    void CloseSearch(const Candidate& good);
    void CloseAtEnd(std::uint64_t end, Phase phase);
    // A new stretch begins at `at`, with nothing held.
    void NewStretch(std::uint64_t at);
    // Every chain dies.
    void NewEpoch() noexcept {
        state_.epoch = ++epochs_;
        used_.clear();
    }
    // The slot for a chain whose frontier is `frontier`, listed in used_.
    Chain& Slot(std::uint64_t frontier);
    std::vector<ScannedFrame>& FramesOf(Chain& chain);
    void Emit(const ScannedFrame& f);
    // A frame held in a run or a chain: one of an unknown id gets what its CRC is over.
    void EmitHeld(ScannedFrame& f);
    void EmitGarbage(std::uint64_t from, std::uint64_t to);
    const std::uint8_t* At(std::uint64_t offset) const noexcept { return buffer_.get() + (offset - base_); }

    const MessageTable& table_;
    const std::size_t prefix_;
    ScanSink& sink_;
    const SecretKey* key_ = nullptr;

    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
    std::uint64_t base_ = 0;  // the segment offset of buffer_[0]
    std::size_t filled_ = 0;  // bytes held

    State state_;
    std::vector<Chain> chains_;  // Search: the runs that may still frame, by frontier; kChainSlots of them once needed
    std::vector<std::vector<ScannedFrame>> frames_;  // the chains' frames, one list per slot that has had a chain
    std::vector<std::size_t> used_;  // the slots given a chain in this epoch, each once
    std::uint64_t epochs_ = 0;   // the last epoch given out
    bool emitted_ = false;       // something went to the sink since this was last cleared
};

}  // namespace mavlink
