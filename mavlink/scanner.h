// Finds the frames in a stream of bytes, good frames first, in bounded memory.
//
// A frame is taken as good only when its CRC checks with its message's CRC_EXTRA; at any other
// byte the search moves on by one. So a false start byte in garbage, however long a length it
// claims, costs no good frame that begins inside the length it claims: that frame is found
// one position later. Should a false start's CRC check by chance (one in 65536), a good frame
// starting inside it still wins when it is followed by the start of another frame and the false
// one is not.
//
// What lies between good frames is a stretch. A stretch whose declared lengths frame it exactly
// is a run of frames that do not check: a bad CRC for a known id, an unknown id otherwise; one
// that does not is garbage. Decided in a window: a frame that does not check is taken as one
// when no good frame starts inside it and what follows it is a good frame, the start of another
// frame, or the end; or, where the run meets garbage, when its CRC is explained: it checks with
// some CRC_EXTRA, or with none (what a sender with other definitions, or one that leaves
// CRC_EXTRA out, sends). After garbage a run is taken up again only from such an explained
// frame followed by the start of another. A last frame cut short is truncated.
//
// Capture formats that put something before every frame (the 8-byte time stamp of a .tlog
// record) give its size as a prefix: each frame is preceded by its own, which is not garbage.
//
// The bytes of one stream or datagram (a segment) are handed over in pieces of any size, the
// last followed by End(); what is found goes to the sink at once, in order.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "mavlink/frame.h"
#include "mavlink/message_table.h"

namespace mavlink {

enum class FrameStatus { Ok, BadCrc, UnknownId, Truncated };

struct ScannedFrame {
    std::uint64_t offset = 0;  // of the start byte, from the start of the segment
    FrameStatus status = FrameStatus::Ok;
    Frame frame;                           // the header alone for Truncated
    bool headerComplete = true;            // false for a frame cut short inside its header
    const MessageInfo* message = nullptr;  // null when the id is unknown
    std::size_t needs = 0, has = 0;        // Truncated: the bytes a frame needs, and those there
    std::optional<std::uint64_t> prefix;   // the prefix before the frame, read big-endian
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

    // Starts a segment, at offset 0.
    void Begin();
    // Room for `size` more bytes, to be written and then handed over with Commit().
    std::span<std::uint8_t> Room(std::size_t size);
    void Commit(std::size_t size);
    void Feed(std::span<const std::uint8_t> bytes);
    // The segment has ended: everything is resolved and reported.
    void End();


private:
    struct Candidate;

    enum class Contest { Keep, Yield, Undecided };
    // Whether the good frame `c` keeps its place against good frames that start inside it.
    Contest Rivals(const Candidate& c, std::uint64_t end, bool final);
    // Whether a frame ending at `after` is followed by the start of another, or by the end;
    // nullopt while the bytes that tell are still to come.
    std::optional<bool> Followed(std::uint64_t after, std::uint64_t end, bool final) const;
    void Run(bool final);
    void TakeGoodRun(std::uint64_t end);
    // Looks at the start byte or decision point `at`; false when it needs bytes still to come.
    bool Look(std::uint64_t at, std::uint64_t end, bool final);
    Candidate Evaluate(std::uint64_t at, std::uint64_t end) const;
    bool Explained(const Candidate& c) const noexcept;
    // Where the prefix of a frame at `at` begins, not before what is still unreported.
    std::uint64_t PrefixStart(std::uint64_t at) const noexcept;
    // The prefix at `at`, read big-endian.
    std::uint64_t PrefixAt(std::uint64_t at) const noexcept;
    // Gives the frame the bytes from `owned`, and the prefix value if they hold all of it.
    void Own(Candidate& c, std::uint64_t owned) const noexcept;
    std::uint64_t DecisionPoint() const noexcept;
    std::uint64_t FindStartByte(std::uint64_t from, std::uint64_t to) const noexcept;
    void TakeGood(Candidate& c);
    void CloseStretch(std::uint64_t upTo);
    void ToGarbage(std::uint64_t from);
    void Emit(const Candidate& c, FrameStatus status, std::uint64_t end);
    void EmitGarbage(std::uint64_t from, std::uint64_t to);
    const std::uint8_t* At(std::uint64_t offset) const noexcept { return buffer_.get() + (offset - base_); }

    const MessageTable& table_;
    const std::size_t prefix_;
    ScanSink& sink_;

    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
    std::uint64_t base_ = 0;    // the segment offset of buffer_[0]
    std::size_t filled_ = 0;    // bytes held
    std::uint64_t next_ = 0;    // the next position to look at

    enum class Mode { Frames, Garbage };
    Mode mode_ = Mode::Frames;
    std::uint64_t from_ = 0;  // where what is not yet reported begins: the next frame's prefix, or the garbage run
    std::unique_ptr<Candidate> pending_;  // a frame that does not check, waiting for what follows it
};

}  // namespace mavlink
