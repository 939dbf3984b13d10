/*
 * Reads secret keys from hex text or from a key file, checks the signatures of signed v2 frames,
 * and tracks per-stream signature time stamps to spot replays. Every buffer that has held key
 * material is wiped with explicit_bzero before it goes: the parsed array, the file buffer, the
 * SHA-256 context and digest, and the key itself on destruction. A signature checks when the first
 * kSignatureValueSize bytes of SHA-256 over the key, then the frame up to its signature value,
 * equal that value. Error messages give counts and positions, never key characters.
 */
#include "mavlink/signing.h"

#include <nettle/sha2.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string.h>  // explicit_bzero

#include "common/descriptor.h"
#include "common/read.h"
#include "mavlink/frame.h"

namespace mavlink {
namespace {

// A key file is small; a longer file is no key, and is not read further.
constexpr std::size_t kMaxKeyFile = 4096;

bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Wipes what it holds when it goes: every buffer that has held key material.
template <std::size_t N>
struct Wiped {
    std::array<std::uint8_t, N> bytes{};
    ~Wiped() { explicit_bzero(bytes.data(), bytes.size()); }
};

constexpr std::string_view kWhatAKeyIs = "a key is 64 hex digits (32 bytes)";
constexpr std::string_view kWhatAKeyFileHolds = "a key file holds 64 hex digits or 32 raw bytes";

// The key in `text`, or what is wrong with it in words that repeat none of it.
std::variant<std::array<std::uint8_t, kSecretKeySize>, std::string> ParseHex(std::string_view text) {
    std::array<std::uint8_t, kSecretKeySize> key{};
    std::size_t digits = 0;
    // Whitespace may fall anywhere, even inside a byte. For "a b", 'a' (10) goes to key[0] as
    // 0xa0, then 'b' makes it 0xab.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsSpace(text[i])) continue;
        const int value = HexValue(text[i]);
        if (value < 0) {
            explicit_bzero(key.data(), key.size());
            return "a character that is not a hex digit (character " + std::to_string(i + 1) + ")";
        }
        // Digits past 64 are counted but not stored, so the error can say how many there were.
        if (digits < 2 * kSecretKeySize)
            key[digits / 2] = static_cast<std::uint8_t>(key[digits / 2] | value << (digits % 2 == 0 ? 4 : 0));
        ++digits;
    }
    if (digits != 2 * kSecretKeySize) {
        explicit_bzero(key.data(), key.size());
        return std::to_string(digits) + (digits == 1 ? " hex digit" : " hex digits");
    }
    return key;
}

}  // namespace

SignatureBlock ReadSignatureBlock(const std::uint8_t* block) noexcept {
    SignatureBlock s;
    s.linkId = block[0];
    // The time stamp is the six bytes after the link id, little-endian. Walking from block[6] down
    // leaves block[1] lowest, so block[1]=0x01 with the rest zero gives 1.
    for (int i = 6; i >= 1; --i) s.timestamp = s.timestamp << 8 | block[i];
    return s;
}

std::variant<SecretKey, std::string> SecretKey::FromHex(std::string_view text) {
    auto parsed = ParseHex(text);
    if (auto* error = std::get_if<std::string>(&parsed)) return "the key has " + *error + "; " + std::string(kWhatAKeyIs);
    auto& bytes = std::get<0>(parsed);
    SecretKey key;
    key.bytes_ = bytes;
    explicit_bzero(bytes.data(), bytes.size());
    return key;
}

KeyFile SecretKey::FromFile(const std::string& path) {
    KeyFile result;
    const common::Descriptor file = common::Descriptor::OpenForReading(path);
    if (!file.ok()) {
        result.error = std::strerror(file.error());
        return result;
    }
    struct stat status {};
    // The warning comes only for a regular file with a group or other read bit. A file at 0640
    // names its group, and one at 0644 names others.
    if (fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        result.warning = std::string("warning: the key file is readable by ") +
                         ((status.st_mode & S_IROTH) != 0 ? "others" : "its group") + " (mode " + mode +
                         "): whoever reads it can sign frames; chmod go-rwx it";
    }
    // One byte more than the limit, so a read that fills the buffer proves the file is longer than
    // kMaxKeyFile.
    Wiped<kMaxKeyFile + 1> buffer;
    std::size_t held = 0;
    for (;;) {
        const ssize_t got = common::ReadRetried(file.get(), buffer.bytes.data() + held, buffer.bytes.size() - held);
        if (got < 0) {
            result.error = std::strerror(errno);
            return result;
        }
        if (got == 0) break;
        held += static_cast<std::size_t>(got);
        if (held == buffer.bytes.size()) {
            result.error = "the key file is too long (more than " + std::to_string(kMaxKeyFile) + " bytes); " +
                           std::string(kWhatAKeyFileHolds);
            return result;
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(buffer.bytes.data()), held);
    SecretKey key;
    // A file of exactly 32 bytes is taken as a raw key, unless every byte is a hex digit. Anything
    // else, including 64 digits with a trailing newline, goes to ParseHex.
    if (held == kSecretKeySize) {
        // 32 hex digits are half a key written out, not a key of 32 bytes that all happen to be digits.
        bool allHex = true;
        for (const char c : text) allHex = allHex && HexValue(c) >= 0;
        if (allHex) {
            result.error = "the key file has 32 hex digits; " + std::string(kWhatAKeyFileHolds);
            return result;
        }
        std::memcpy(key.bytes_.data(), buffer.bytes.data(), kSecretKeySize);
        result.key = key;
        return result;
    }
    auto parsed = ParseHex(text);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        result.error = "the key file has " + *error + "; " + std::string(kWhatAKeyFileHolds);
        return result;
    }
    auto& bytes = std::get<0>(parsed);
    key.bytes_ = bytes;
    explicit_bzero(bytes.data(), bytes.size());
    result.key = key;
    return result;
}

SecretKey::SecretKey(const SecretKey& other) noexcept : bytes_(other.bytes_) {}

SecretKey& SecretKey::operator=(const SecretKey& other) noexcept {
    bytes_ = other.bytes_;
    return *this;
}

SecretKey::~SecretKey() { explicit_bzero(bytes_.data(), bytes_.size()); }

bool SecretKey::Verifies(std::span<const std::uint8_t> frame) const noexcept {
    // A frame too short to hold a header, CRC and signature block cannot verify, which also keeps
    // covered from underflowing.
    if (frame.size() < kHeaderSizeV2 + kCrcSize + kSignatureSize) return false;
    // Everything but the signature value itself: header, payload, CRC, link id and time stamp.
    const std::size_t covered = frame.size() - kSignatureValueSize;
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes_.size(), bytes_.data());
    sha256_update(&context, covered, frame.data());
    Wiped<SHA256_DIGEST_SIZE> digest;
    sha256_digest(&context, digest.bytes.size(), digest.bytes.data());
    // The context has absorbed the key, so it is wiped like the digest.
    explicit_bzero(&context, sizeof context);
    return std::memcmp(digest.bytes.data(), frame.data() + covered, kSignatureValueSize) == 0;
}

ReplayTracker::Result ReplayTracker::Check(std::uint8_t linkId, std::uint8_t system, std::uint8_t component,
                                           std::uint64_t timestamp) {
    // Link id, system and component fill 24 bits, one byte each. Link 1, system 2, component 3
    // gives 0x010203.
    const std::uint32_t stream = std::uint32_t{linkId} << 16 | std::uint32_t{system} << 8 | component;
    const auto found = last_.find(stream);
    if (found == last_.end()) {
        // Once kMaxStreams streams are held, a new one is counted in untracked_ and not stored,
        // which keeps the map bounded.
        if (last_.size() >= kMaxStreams) {
            ++untracked_;
            return {Verdict::Untracked, 0};
        }
        last_.emplace(stream, timestamp);
        return {Verdict::First, 0};
    }
    const std::uint64_t last = found->second;
    // A time stamp equal to the last one counts as a replay, as does an earlier one. The replay is
    // counted per link id, and the stored value is left as it was.
    if (timestamp <= last) {
        ++replays_[linkId];
        return {Verdict::Replay, last};
    }
    found->second = timestamp;
    return {Verdict::Later, last};
}

}  // namespace mavlink
