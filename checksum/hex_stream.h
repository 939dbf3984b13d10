// Hex text as people have it in files and pipes: the output of `xxd -p` or `od -An -tx1` taken
// as it stands. Beside what hex text accepts (see NormaliseHexText), the digits may be lower case,
// and tab, CR and LF separate groups too. The grouping is the same: a group of odd length gains
// a leading 0, then the digits are read two by two.
//
// The text is read piece by piece in constant memory, its bytes going straight into a CRC
// register, so a dump of any size can be streamed through.
//
// Bytes must be written one by one, each as two digits (or as longer groups of them read two by
// two, as `xxd -p` writes them). A dump of 16-bit or wider words (`od -An -tx2`) cannot be told
// from such text, and its words would be read in the wrong byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "checksum/crc.h"

namespace checksum {

// Whether hex text is a dump with an address column, as `od -tx1` and `hexdump` print without
// -An: text that read as hex would take every address for data. It is one when every line
// (blank lines aside) starts, at its first character, with an offset of 7 or 8 digits (later
// lines may have more, as the column widens once the addresses need them), read in one base for
// the whole text (octal, as od writes them, decimal or hex), and each offset is the one before
// plus the bytes of the line before:
//   - exactly, between two lines that hold data;
//   - a multiple of them, at least twice, after a line "*" (lines repeating the one before, left
//     out);
//   - a little less on the last line, which holds the address alone, when the last group of the
//     line before was a word that the data did not fill (`hexdump`, `od -tx2`).
// Nothing follows the line that holds the address alone. One line tells nothing: two are needed.
// Fed piece by piece, in constant memory.
class AddressColumn {
public:
    void Feed(std::string_view piece);
    // Ends the text: whether it was such a dump.
    bool Finish();
    // Whether the text read so far may still be one.
    bool possible() const noexcept { return possible_; }

private:
    enum class Line { Start, Blank, Offset, Data, Repeat };
    void Char(char c);
    void EndLine();
    void RuleOut() noexcept { possible_ = false; }

    bool possible_ = true;
    bool finished_ = false;
    // The current line.
    Line line_ = Line::Start;
    unsigned width_ = 0;                  // digits of its offset
    std::uint64_t offset_[3] = {};        // its offset read in base 8, 10 and 16
    unsigned bases_ = 7;                  // the bases its offset's digits fit (bit 0: 8, 1: 10, 2: 16)
    std::uint64_t groupDigits_ = 0;       // of the group being read after the offset
    std::uint64_t bytes_ = 0;             // after the offset
    std::uint64_t widestGroup_ = 0;       // in bytes
    // The lines before.
    std::uint64_t lines_ = 0;             // lines with an offset
    unsigned basesLeft_ = 7;              // the bases in which every offset so far fits its place
    std::uint64_t lastOffset_[3] = {};
    unsigned lastWidth_ = 0;
    std::uint64_t lastBytes_ = 0, lastWidestGroup_ = 0;
    bool repeatSince_ = false;            // a "*" line since the last offset
    bool ended_ = false;                  // a line with the address alone was read
};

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
    // text is a dump with an address column (see AddressColumn). An empty text, or one of
    // separators only, has no bytes: its register is the initial one.
    std::optional<std::uint16_t> Finish();

    const std::optional<Refusal>& refusal() const noexcept { return refusal_; }
    // Once finished: whether the text was refused as a dump with an address column (a line "*" of
    // such a dump is also refused as a character).
    bool addressColumn() const noexcept { return addressColumn_; }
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
    AddressColumn address_;
    bool addressColumn_ = false;
};

}  // namespace checksum
