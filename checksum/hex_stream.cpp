/*
 * Streams hex text into a CRC register while AddressColumn watches the same characters for a dump
 * with an address column. Each digit feeds two readings of its group, even and odd, because only
 * the group's end shows whether a leading 0 belongs. After the first refused character, Feed only
 * gathers the excerpt that follows it, and keeps asking for text while an address column is still
 * possible.
 */
#include "checksum/hex_stream.h"

#include <algorithm>

#include "checksum/hex_digit.h"

namespace checksum {
namespace {

// Both lie above every digit value, so kind < 16 alone tells a digit.
constexpr unsigned char kSeparator = 0x10;
constexpr unsigned char kRefused = 0x20;

// Digit value (0-15), kSeparator or kRefused for every byte.
constexpr std::array<unsigned char, 256> MakeClasses() {
    std::array<unsigned char, 256> classes{};
    for (unsigned c = 0; c < 256; ++c) {
        // LetterCase::Either by default, so lower-case digits are accepted here.
        const int digit = HexDigitValue(static_cast<char>(c));
        if (digit >= 0) classes[c] = static_cast<unsigned char>(digit);
        else if (c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n') classes[c] = kSeparator;
        else classes[c] = kRefused;
    }
    return classes;
}
constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

// Offsets are read in all three bases at once; bit b of a bases mask stands for kBases[b].
constexpr unsigned kBases[3] = {8, 10, 16};

}  // namespace

void AddressColumn::Feed(std::string_view piece) {
    for (std::size_t i = 0; possible_ && i < piece.size(); ++i) Char(piece[i]);
}

void AddressColumn::Char(char c) {
    const unsigned char kind = kClasses[static_cast<unsigned char>(c)];
    const bool digit = kind < 16;
    const bool separator = kind == kSeparator;
    switch (line_) {
        case Line::Start:
            if (digit) {
                line_ = Line::Offset;
                width_ = 0;
                bases_ = 7;
                for (auto& o : offset_) o = 0;
                bytes_ = widestGroup_ = groupDigits_ = 0;
                // This is break, not return: the digit that opens the offset is counted by the
                // offset code below the switch.
                break;
            }
            if (c == '*') line_ = Line::Repeat;
            else if (c == '\n') EndLine();
            else if (separator) line_ = Line::Blank;
            else RuleOut();
            return;
        case Line::Blank:
        case Line::Repeat:
            // Separators alone may follow: a line holding anything more does not start with an
            // offset.
            if (c == '\n') EndLine();
            else if (!separator) RuleOut();
            return;
        case Line::Offset:
            break;
        case Line::Data:
            if (digit) {
                ++groupDigits_;
                return;
            }
            if (!separator) return RuleOut();
            // A group of g digits stands for (g + 1) / 2 bytes, as with a leading 0: '6261' gives
            // 2, and '063' gives 2.
            bytes_ += (groupDigits_ + 1) / 2;
            widestGroup_ = std::max(widestGroup_, (groupDigits_ + 1) / 2);
            groupDigits_ = 0;
            if (c == '\n') EndLine();
            return;
    }
    // A digit of the offset, or what ends it.
    if (digit) {
        // At most 16 digits keeps each reading within 64 bits, since 16 hex digits are at most
        // 2^64 - 1.
        if (++width_ > 16) return RuleOut();
        for (unsigned b = 0; b < 3; ++b) {
            if (kind >= kBases[b]) bases_ &= ~(1U << b);
            offset_[b] = offset_[b] * kBases[b] + kind;
        }
        return;
    }
    if (!separator) return RuleOut();
    line_ = Line::Data;
    if (c == '\n') EndLine();
}

void AddressColumn::EndLine() {
    const Line line = line_;
    line_ = Line::Start;
    // Empty and separator-only lines are skipped, counting neither as lines nor as offsets.
    if (line == Line::Start || line == Line::Blank) return;
    if (line == Line::Repeat) {
        // It stands for lines that repeat the one before, which must hold data.
        if (lines_ == 0 || ended_ || repeatSince_) return RuleOut();
        repeatSince_ = true;
        return;
    }
    if (ended_) return RuleOut();
    if (lines_ == 0 ? width_ != 7 && width_ != 8 : width_ < lastWidth_) return RuleOut();
    unsigned bases = basesLeft_ & bases_;
    if (lines_ > 0) {
        for (unsigned b = 0; b < 3; ++b) {
            if (offset_[b] <= lastOffset_[b]) {
                bases &= ~(1U << b);
                continue;
            }
            const std::uint64_t grew = offset_[b] - lastOffset_[b];
            // Take lines '0000000 6261 0063' and '0000003': lastBytes_ is 4, the widest group is 2
            // and grew is 3, so 3 <= 4 and 3 + 2 > 4 both hold.
            bool fits;
            // lastBytes_ is nonzero here, since a line without bytes sets ended_ and rules out
            // every later line; with 16 bytes a line, grew 48 fits and grew 16 does not.
            if (repeatSince_) fits = grew % lastBytes_ == 0 && grew / lastBytes_ >= 2;
            else if (bytes_ == 0) fits = grew <= lastBytes_ && grew + lastWidestGroup_ > lastBytes_;
            else fits = grew == lastBytes_;
            if (!fits) bases &= ~(1U << b);
        }
    }
    if (bases == 0) return RuleOut();
    basesLeft_ = bases;
    for (unsigned b = 0; b < 3; ++b) lastOffset_[b] = offset_[b];
    lastWidth_ = width_;
    lastBytes_ = bytes_;
    lastWidestGroup_ = widestGroup_;
    repeatSince_ = false;
    ended_ = bytes_ == 0;
    ++lines_;
    line_ = Line::Start;
}

bool AddressColumn::Finish() {
    if (!finished_ && possible_) {
        finished_ = true;
        // For text without a final newline, the last group and line are closed here as a newline
        // would close them.
        if (line_ == Line::Data && groupDigits_ > 0) {
            bytes_ += (groupDigits_ + 1) / 2;
            widestGroup_ = std::max(widestGroup_, (groupDigits_ + 1) / 2);
            groupDigits_ = 0;
        }
        if (line_ != Line::Start) EndLine();
    }
    finished_ = true;
    // A trailing '*' with no address line after it leaves repeatSince_ set, and such text is not
    // taken as a dump.
    return possible_ && lines_ >= 2 && !repeatSince_;
}

HexTextCrc::HexTextCrc(std::uint16_t reg) noexcept : reg_(reg), evenReg_(reg), oddReg_(reg) {}

void HexTextCrc::Digit(unsigned value) {
    // Even reading: (d0 d1)(d2 d3)...; odd reading: (0 d0)(d1 d2)(d3 d4)...
    if (groupDigits_ % 2 == 0) {
        // For '4FF21', even gets 4F F2 with 1 left over and odd gets 04 FF 21; EndGroup, seeing 5
        // digits, keeps the odd reading.
        evenHigh_ = value;
        if (groupDigits_ == 0) odd_[oddCount_++] = static_cast<unsigned char>(value);
        else odd_[oddCount_++] = static_cast<unsigned char>((oddHigh_ << 4) | value);
    } else {
        even_[evenCount_++] = static_cast<unsigned char>((evenHigh_ << 4) | value);
        oddHigh_ = value;
    }
    ++groupDigits_;
    // Each reading flushes its own full buffer into its own register, so a group of any length
    // runs in constant memory.
    if (evenCount_ == kBuffer) {
        evenReg_ = CrcUpdate(evenReg_, even_.data(), evenCount_);
        evenCount_ = 0;
    }
    if (oddCount_ == kBuffer) {
        oddReg_ = CrcUpdate(oddReg_, odd_.data(), oddCount_);
        oddCount_ = 0;
    }
}

void HexTextCrc::EndGroup() {
    if (groupDigits_ == 0) return;
    if (groupDigits_ % 2 == 0) {
        reg_ = CrcUpdate(evenReg_, even_.data(), evenCount_);
        bytes_ += groupDigits_ / 2;
    } else {
        reg_ = CrcUpdate(oddReg_, odd_.data(), oddCount_);
        bytes_ += groupDigits_ / 2 + 1;
    }
    // The next group's two readings both start from the register just chosen.
    evenReg_ = oddReg_ = reg_;
    evenCount_ = oddCount_ = 0;
    groupDigits_ = 0;
}

void HexTextCrc::Refuse(std::string_view piece, std::size_t at) {
    Refusal r;
    r.character = piece[at];
    r.position = chars_ + at + 1;
    r.line = lines_;
    r.column = column_ + 1;
    // What precedes it on its line: from this piece, and from earlier ones if need be.
    const std::size_t lineStart = piece.substr(0, at).rfind('\n');
    const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    r.before = std::string(piece.substr(from, at - from));
    // With no newline before it in this piece, lineTail_ supplies the line's end from earlier
    // pieces.
    if (lineStart == std::string_view::npos) r.before.insert(0, lineTail_);
    if (r.before.size() > kExcerpt) r.before.erase(0, r.before.size() - kExcerpt);
    // column counts the whole line, so column 20 with a 16-character before sets moreBefore.
    r.moreBefore = r.column - 1 > r.before.size();
    refusal_ = std::move(r);
}

bool HexTextCrc::GatherAfter(std::string_view rest) {
    Refusal& r = *refusal_;
    for (char c : rest) {
        // One character past kExcerpt shows whether the line goes on; running out of rest returns
        // true to ask for the next piece.
        if (c == '\n' || r.after.size() == kExcerpt) {
            r.moreAfter = c != '\n';
            afterGathered_ = true;
            return false;
        }
        r.after += c;
    }
    return true;
}

bool HexTextCrc::Feed(std::string_view piece) {
    // AddressColumn sees every piece, refusal or not, because only the whole text decides it.
    address_.Feed(piece);
    if (refusal_) {
        const bool more = !afterGathered_ && GatherAfter(piece);
        // A line "*" of a dump with an address column: the rest is read to tell which.
        return more || address_.possible();
    }
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const unsigned char kind = kClasses[static_cast<unsigned char>(piece[i])];
        if (kind < 16) {
            Digit(kind);
            ++column_;
        } else if (kind == kSeparator) {
            EndGroup();
            if (piece[i] == '\n') {
                ++lines_;
                column_ = 0;
            } else {
                ++column_;
            }
        } else {
            Refuse(piece, i);
            return GatherAfter(piece.substr(i + 1)) || address_.possible();
        }
    }
    chars_ += piece.size();
    // Keep the end of the current line for the excerpt of a refusal in a later piece.
    const std::size_t lineStart = piece.rfind('\n');
    if (lineStart != std::string_view::npos) lineTail_.clear();
    const std::string_view tail = lineStart == std::string_view::npos ? piece : piece.substr(lineStart + 1);
    // Pieces 'ab' then 'cd\nxyz' leave lineTail_ as 'ab', then as 'xyz'.
    lineTail_.append(tail.substr(tail.size() - std::min(tail.size(), kExcerpt)));
    if (lineTail_.size() > kExcerpt) lineTail_.erase(0, lineTail_.size() - kExcerpt);
    return true;
}

std::optional<std::uint16_t> HexTextCrc::Finish() {
    addressColumn_ = address_.Finish();
    // Neither case ends the last group, so size() counts only the groups finished before it.
    if (refusal_ || addressColumn_) return std::nullopt;
    EndGroup();
    return reg_;
}

}  // namespace checksum
