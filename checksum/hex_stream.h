// Hex text as people have it in files and pipes: the output of `xxd -p` or `od -An -tx1` taken
// as it stands. Beside what hex text accepts (see NormaliseHexText), the digits may be lower case,
// and tab, CR and LF separate groups too. The grouping is the same: a group of odd length gains
// a leading 0, then the digits are read two by two.
//
// The text is read piece by piece in constant memory, its bytes going straight into a CRC
// register, so a dump of any size can be streamed through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "checksum/crc.h"

namespace checksum {

class HexTextCrc {
public:
    // Where and what the first refused character was.
    struct Refusal {
        char character = 0;
        std::uint64_t position = 0;  // 1-based, in bytes, in the whole text
        std::uint64_t line = 1;      // 1-based
        std::uint64_t column = 0;    // 1-based, in bytes, within its line
        std::string before;          // up to kExcerpt characters that precede it on its line
        std::string after;           // up to kExcerpt characters that follow it on its line
        bool moreBefore = false;     // whether the line holds more before `before`
        bool moreAfter = false;      // whether the line holds more after `after`
    };
    static constexpr std::size_t kExcerpt = 16;

    explicit HexTextCrc(std::uint16_t reg = CrcInit) noexcept;

    // Feeds the next piece of the text. Returns whether more is wanted: false once a character
    // has been refused and the excerpt after it is complete (the end of its line, or kExcerpt
    // characters and one more). Whatever the pieces, the refusal comes out the same.
    bool Feed(std::string_view piece);

    // Ends the text. The register over its bytes, or nullopt when a character was refused or the
    // text was empty (a text of separators only is accepted and has no bytes).
    std::optional<std::uint16_t> Finish();

    const std::optional<Refusal>& refusal() const noexcept { return refusal_; }
    // The number of bytes that the text stood for, once finished.
    std::uint64_t size() const noexcept { return bytes_; }

private:
    static constexpr std::size_t kBuffer = 4096;

    void Digit(unsigned value);
    void EndGroup();
    void Refuse(std::string_view piece, std::size_t at);
    // Adds what follows the refused character to its excerpt; whether more is wanted.
    bool GatherAfter(std::string_view rest);

    // The register over every finished group.
    std::uint16_t reg_;
    // The current group's bytes, read both ways: as if its length were even (pairs from its first
    // digit) and as if odd (a 0 before its first digit). Its end decides which one holds.
    std::uint16_t evenReg_, oddReg_;
    std::array<unsigned char, kBuffer> even_{}, odd_{};
    std::size_t evenCount_ = 0, oddCount_ = 0;
    unsigned evenHigh_ = 0, oddHigh_ = 0;
    std::uint64_t groupDigits_ = 0;

    std::uint64_t bytes_ = 0;
    std::uint64_t chars_ = 0;
    std::uint64_t lines_ = 1;
    std::uint64_t column_ = 0;
    bool afterGathered_ = false;
    std::string lineTail_;  // the last characters of the current line, for an excerpt
    std::optional<Refusal> refusal_;
};

}  // namespace checksum
