// MAVLink 2 signatures: a signed frame carries 13 bytes after its CRC, the link id, a 48-bit
// time stamp (little-endian, in units of 10 µs since 2015-01-01T00:00:00Z) and the first 6
// bytes of SHA-256 over the 32-byte secret key, the frame's header (start byte included),
// payload and CRC, then the link id and the time stamp. SHA-256 is nettle's.
//
// The secret key is never shown: no message, report or exception here holds any of it or of
// the text it was read from, and its bytes are wiped when it goes.
//
// Time stamps must go forward on each stream, a stream being a link id with the system and
// component that send on it: a frame whose signature checks but whose time stamp is not after
// the last one of its stream is a replay.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace mavlink {

inline constexpr std::size_t kSecretKeySize = 32;
inline constexpr std::size_t kSignatureValueSize = 6;

// What the 13 bytes after a signed frame's CRC say, besides the signature itself.
struct SignatureBlock {
    std::uint8_t linkId = 0;
    std::uint64_t timestamp = 0;  // units of 10 µs since 2015-01-01T00:00:00Z
};

// Reads the 13-byte block at `block`.
SignatureBlock ReadSignatureBlock(const std::uint8_t* block) noexcept;

// Microseconds since 1970 for a signature's time stamp.
inline constexpr std::uint64_t SignatureTimeMicroseconds(std::uint64_t timestamp) noexcept {
    return 1'420'070'400'000'000ULL + timestamp * 10;
}

struct KeyFile;

// What became of a frame's signature.
enum class SignatureVerdict : std::uint8_t {
    None,       // not signed
    Unchecked,  // signed, and no key was given
    Good,
    Bad,
};

class SecretKey {
public:
    // 64 hex digits in either case; whitespace anywhere among them is ignored. Otherwise a
    // message saying what is wrong, which repeats none of the text.
    static std::variant<SecretKey, std::string> FromHex(std::string_view text);

    // A key file: exactly 32 bytes are the key itself; anything else must be 64 hex digits,
    // with whitespace (line breaks included) anywhere among them. At most 4096 bytes are read.
    static KeyFile FromFile(const std::string& path);

    SecretKey(const SecretKey& other) noexcept;
    SecretKey& operator=(const SecretKey& other) noexcept;
    ~SecretKey();

    // Whether `frame`, a whole signed v2 frame from its start byte through its signature
    // block, carries the signature this key gives it.
    bool Verifies(std::span<const std::uint8_t> frame) const noexcept;

private:
    SecretKey() = default;
    std::array<std::uint8_t, kSecretKeySize> bytes_{};
};

struct KeyFile {
    std::optional<SecretKey> key;
    std::string error;    // why the file holds no key (a message without the file's name)
    std::string warning;  // the file is readable by others, though it was read
};

// The last time stamp of each stream whose frames' signatures checked, and the replays among
// them. At most kMaxStreams streams are followed; a frame of any further stream is not checked
// for replay (Untracked).
class ReplayTracker {
public:
    static constexpr std::size_t kMaxStreams = 65536;

    enum class Verdict {
        First,      // the stream's first frame
        Later,      // after the stream's last time stamp
        Replay,     // not after it: the stream's last time stamp stays as it was
        Untracked,  // a new stream past kMaxStreams
    };
    struct Result {
        Verdict verdict = Verdict::First;
        std::uint64_t last = 0;  // the stream's time stamp before this frame (Later, Replay)
    };

    // A frame whose signature checked, sent by `system`/`component` on link `linkId`.
    Result Check(std::uint8_t linkId, std::uint8_t system, std::uint8_t component, std::uint64_t timestamp);

    std::uint64_t replays(std::uint8_t linkId) const noexcept { return replays_[linkId]; }
    std::uint64_t untracked() const noexcept { return untracked_; }

private:
    std::unordered_map<std::uint32_t, std::uint64_t> last_;  // by link id, system, component
    std::array<std::uint64_t, 256> replays_{};
    std::uint64_t untracked_ = 0;
};

}  // namespace mavlink
