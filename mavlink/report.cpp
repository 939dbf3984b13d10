// Each record built once, into a line of text, a TSV row or a JSON object: only the fields it
// has are set, so a text line builds no fields and JSON writes none that is absent.
#include "mavlink/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <variant>

namespace mavlink {
namespace {

// Column numbers index kColumnInfo, the record's arrays and the bits of Record::set. The order
// here is the order of TSV cells and of JSON keys, so a new column goes here and into kColumnInfo
// at the same position.
enum Column {
    kFile, kRecord, kPacket, kOffset, kTime, kLink, kStatus, kVersion, kMsgid, kName, kSeq, kSysid, kCompid, kLen,
    kIncompatFlags, kCompatFlags, kSigned, kWireCrc, kExpectedCrc, kCrcExtra, kCause, kOtherCrcExtra, kZerosPutBack,
    kNeeds, kHas, kBytes, kFrames, kFormat, kOk, kOkV1, kOkV2, kOkSigned, kBadCrc, kUnknownId, kTruncated,
    kGarbageBytes, kGarbageRuns, kPackets, kDatagrams, kSkippedPackets, kError, kInterrupted, kNothingChecked, kCaptures,
    kUnreadable, kSignature, kSignatureLink, kSignatureTime, kReplay, kBytesLost, kTransport, kSource, kDestination, kFirstTime,
    kLastTime, kDuration, kLost, kRepeated, kLossPercent, kRateHz, kBadCrcNoCrcExtra, kBadCrcOtherCrcExtra,
    kBadCrcTrimmedPayload, kBadCrcDamaged, kTcpSegments, kStreamHoles, kStreamBytesLost, kRetransmittedBytes,
    kDroppedDatagrams, kSignaturesGood, kSignaturesBad, kSignaturesUnchecked, kReplays, kColumns
};
// Which columns a record has is one bit each, in two words.
static_assert(kColumns <= 128);

// Decimal is a fraction as "%.6g" writes it, Seconds a time span with its microseconds.
enum class Type { Text, Number, Flag, Decimal, Seconds };

// `name` is both the TSV header cell and the JSON key. `type` decides how Report::Write turns the
// stored value into text.
struct ColumnInfo {
    const char* name;
    Type type;
};

constexpr std::array<ColumnInfo, kColumns> kColumnInfo = {{
    {"file", Type::Text},         {"record", Type::Text},         {"packet", Type::Number},
    {"offset", Type::Number},     {"time", Type::Text},           {"link", Type::Number},
    {"status", Type::Text},       {"version", Type::Number},      {"msgid", Type::Number},
    {"name", Type::Text},         {"seq", Type::Number},          {"sysid", Type::Number},
    {"compid", Type::Number},     {"len", Type::Number},          {"incompat_flags", Type::Number},
    {"compat_flags", Type::Number}, {"signed", Type::Flag},       {"wire_crc", Type::Number},
    {"expected_crc", Type::Number}, {"crc_extra", Type::Number},  {"cause", Type::Text},
    {"other_crc_extra", Type::Number}, {"zeros_put_back", Type::Number}, {"needs", Type::Number},
    {"has", Type::Number},        {"bytes", Type::Number},        {"frames", Type::Number},
    {"format", Type::Text},       {"ok", Type::Number},           {"ok_v1", Type::Number},
    {"ok_v2", Type::Number},      {"ok_signed", Type::Number},    {"bad_crc", Type::Number},
    {"unknown_id", Type::Number}, {"truncated", Type::Number},    {"garbage_bytes", Type::Number},
    {"garbage_runs", Type::Number}, {"packets", Type::Number},    {"datagrams", Type::Number},
    {"skipped_packets", Type::Number}, {"error", Type::Text},     {"interrupted", Type::Flag},
    {"nothing_checked", Type::Flag},
    {"captures", Type::Number},   {"unreadable", Type::Number},
    {"signature", Type::Text},    {"signature_link", Type::Number}, {"signature_time", Type::Text},
    {"replay", Type::Flag},       {"bytes_lost", Type::Number},   {"transport", Type::Text},
    {"source", Type::Text},       {"destination", Type::Text},    {"first_time", Type::Text},
    {"last_time", Type::Text},    {"duration", Type::Seconds},    {"lost", Type::Number},
    {"repeated", Type::Number},   {"loss_percent", Type::Decimal}, {"rate_hz", Type::Decimal},
    {"bad_crc_no_crc_extra", Type::Number}, {"bad_crc_other_crc_extra", Type::Number},
    {"bad_crc_trimmed_payload", Type::Number}, {"bad_crc_damaged", Type::Number},
    {"tcp_segments", Type::Number}, {"stream_holes", Type::Number}, {"stream_bytes_lost", Type::Number},
    {"retransmitted_bytes", Type::Number}, {"dropped_datagrams", Type::Number},
    {"signatures_good", Type::Number}, {"signatures_bad", Type::Number}, {"signatures_unchecked", Type::Number},
    {"replays", Type::Number},
}};

// "\"offset\":" for each column: what a JSON object has before the column's value.
const std::array<std::string, kColumns>& JsonKeys() {
    // The keys are built once, on the first call, so writing a JSON record only copies prebuilt
    // text.
    static const std::array<std::string, kColumns> keys = [] {
        std::array<std::string, kColumns> k;
        for (std::size_t i = 0; i < kColumns; ++i) k[i] = std::string("\"") + kColumnInfo[i].name + "\":";
        return k;
    }();
    return keys;
}

// Twenty characters hold the longest std::uint64_t in decimal (18446744073709551615), so to_chars
// always has room here.
void AppendNumber(std::string& out, std::uint64_t number) {
    char digits[20];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// The buffer holds "0x", up to four digits and the terminator, and callers pass 2 or 4 digits. For
// example, Hex(0x3A, 2) gives "0x3A" and Hex(0xBEEF, 4) gives "0xBEEF".
std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Every time buffer in this file has this size, and FormatIsoTime writes at most this many bytes,
// terminator included.
constexpr std::size_t kTimeSize = 64;

// "2024-05-01T12:00:00.123456Z" in `out`, which holds kTimeSize characters; its length.
std::size_t FormatIsoTime(char* out, std::uint64_t microseconds) {
    // Whole seconds go to gmtime_r and the remainder becomes the six-digit fraction. For example,
    // 3000250 microseconds give second 3 and ".000250".
    const auto seconds = static_cast<std::time_t>(microseconds / 1'000'000);
    std::tm t{};
    // When gmtime_r cannot convert the seconds, the raw count is written instead, as "N us".
    const int n = gmtime_r(&seconds, &t)
                      ? std::snprintf(out, kTimeSize, "%04d-%02d-%02dT%02d:%02d:%02d.%06uZ", t.tm_year + 1900,
                                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                                      static_cast<unsigned>(microseconds % 1'000'000))
                      : std::snprintf(out, kTimeSize, "%llu us", static_cast<unsigned long long>(microseconds));
    // snprintf returns the length it would have written, so the result is clamped to what fits
    // before the terminator. This keeps string_views built from the result inside the buffer.
    return std::min(static_cast<std::size_t>(n), kTimeSize - 1);
}

// Text and numbers appended to a line, without the temporaries that `+` makes: a report may
// have a line for every frame.
class Line {
public:
    // Only a reference is held, so the string must outlive the Line. Two Lines on the same string
    // append to the same end.
    explicit Line(std::string& text) : text_(text) {}
    Line& operator<<(std::string_view piece) {
        text_.append(piece);
        return *this;
    }
    // Every unsigned field, including std::uint8_t and std::uint16_t ones, converts to this
    // overload, so it is written as decimal digits and not as a character.
    Line& operator<<(std::uint64_t number) {
        AppendNumber(text_, number);
        return *this;
    }

private:
    std::string& text_;
};

// "1 byte", "2 bytes".
Line& Count(Line& line, std::uint64_t n, std::string_view one, std::string_view many) {
    return line << n << " " << (n == 1 ? one : many);
}

// A value outside the four cases falls out of the switch and gives an empty name.
const char* StatusName(FrameStatus status) {
    switch (status) {
        case FrameStatus::Ok: return "ok";
        case FrameStatus::BadCrc: return "bad_crc";
        case FrameStatus::UnknownId: return "unknown_id";
        case FrameStatus::Truncated: return "truncated";
    }
    return "";
}

// Cause::None has no name and gives an empty string, as any unlisted value does.
const char* CauseName(Cause cause) {
    switch (cause) {
        case Cause::NoCrcExtra: return "no_crc_extra";
        case Cause::OtherCrcExtra: return "other_crc_extra";
        case Cause::TrimmedPayload: return "trimmed_payload";
        case Cause::Damaged: return "damaged";
        case Cause::None: break;
    }
    return "";
}

// "v2 HEARTBEAT (0) seq 5 sys 1/1 len 9", or "v2 id 4242 ..." for an unknown id.
void DescribeFrame(Line& line, const FrameEvent& e) {
    const ScannedFrame& f = e.scanned;
    const Header& h = f.frame.header;
    line << "v" << h.version;
    if (f.message) line << " " << f.message->name << " (" << h.messageId << ")";
    else line << " id " << h.messageId;
    line << " seq " << h.sequence << " sys " << h.system << "/" << h.component << " len " << h.length;
    if (h.compatFlags != 0) line << ", compat flags " << Hex(h.compatFlags, 2);
    if (!h.isSigned()) return;
    const std::uint8_t link = f.signature.block.linkId;
    switch (e.signature) {
        case SignatureVerdict::Good:
            line << ", signed (signature good, link " << link;
            // A replay is written only under a good signature. It shows this frame's time stamp
            // and the last time stamp its stream had before it.
            if (e.replay) {
                char time[kTimeSize], last[kTimeSize];
                line << "; replayed: time stamp " << std::string_view(time, FormatIsoTime(time, SignatureTimeMicroseconds(f.signature.block.timestamp)))
                     << " not after " << std::string_view(last, FormatIsoTime(last, SignatureTimeMicroseconds(e.lastTimestamp)))
                     << ", its stream's last";
            }
            line << ")";
            break;
        case SignatureVerdict::Bad: line << ", signed (signature bad, link " << link << ")"; break;
        case SignatureVerdict::Unchecked:
        case SignatureVerdict::None: line << ", signed (signature not checked)"; break;
    }
}

// Report::OnEvent asks for a name only when the verdict is not None, so the empty name is not
// written for frame records.
const char* SignatureName(SignatureVerdict verdict) {
    switch (verdict) {
        case SignatureVerdict::Good: return "good";
        case SignatureVerdict::Bad: return "bad";
        case SignatureVerdict::Unchecked: return "unchecked";
        case SignatureVerdict::None: break;
    }
    return "";
}

// "2.94", a percentage or a rate as text lines write it.
std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// "3.000250", seconds with their microseconds.
std::string Seconds(std::uint64_t microseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(microseconds / 1'000'000),
                  static_cast<unsigned long long>(microseconds % 1'000'000));
    return text;
}

// Called only for bad-CRC frames. OtherCrcExtra reads both findings.otherExtra and the frame's
// message without a check, so that cause needs both to be set.
void Why(Line& line, const FrameEvent& e) {
    const Findings& f = e.findings;
    switch (e.cause) {
        case Cause::NoCrcExtra: line << "matches with no CRC_EXTRA (the sender leaves it out)"; break;
        case Cause::OtherCrcExtra:
            // Decided on this frame alone: whether its id's frames agree is for the notes to say.
            line << "would match with CRC_EXTRA " << *f.otherExtra << "; table: " << e.scanned.message->crcExtra
                 << "; one frame, not confirmed";
            break;
        // The length shown is the one the CRC matched. For example, a header len of 7 with 2 zeros
        // put back gives "len 9".
        case Cause::TrimmedPayload:
            line << "matches with ";
            Count(line, f.zerosPutBack, "trailing zero byte", "trailing zero bytes")
                << " put back, len " << e.scanned.frame.header.length + f.zerosPutBack
                << " (the payload was trimmed after its CRC was computed)";
            break;
        case Cause::Damaged: line << "damaged in transit"; break;
        case Cause::None: break;
    }
}

// The length of the valid UTF-8 sequence that `s` starts with, its first byte 0x80 or above; 0
// when there is none (a stray continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF, or a sequence cut short).
std::size_t Utf8Length(std::string_view s) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned lead = byte(0);
    std::size_t n = 0;
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size is checked before byte(1) is read, so every later byte(i) with i < n is inside `s`.
    if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return n;
}

void AppendUnicodeEscape(std::string& out, unsigned code) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const char escape[] = {'\\', 'u', kDigits[code >> 12 & 0xF], kDigits[code >> 8 & 0xF], kDigits[code >> 4 & 0xF],
                           kDigits[code & 0xF]};
    out.append(escape, sizeof escape);
}

}  // namespace

void AppendJsonEscaped(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // What needs nothing done, in one piece.
        std::size_t plain = i;
        while (plain < bytes.size()) {
            const auto u = static_cast<unsigned char>(bytes[plain]);
            if (u < 0x20 || u >= 0x80 || u == '"' || u == '\\') break;
            ++plain;
        }
        out.append(bytes.substr(i, plain - i));
        // The loop ends here when the plain run reaches the end, so the code below always has a
        // byte at `i`.
        if (plain == bytes.size()) return;
        i = plain;
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (u >= 0x80) {
            const std::size_t n = Utf8Length(bytes.substr(i));
            if (n != 0) {
                out.append(bytes.substr(i, n));
                i += n;
            } else {
                AppendUnicodeEscape(out, 0xDC00 + u);
                ++i;
            }
            continue;
        }
        switch (u) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: AppendUnicodeEscape(out, u); break;
        }
        ++i;
    }
}

// The backslash is doubled so that "\t" in the output can only mean an escaped tab. Every other
// byte, including any that is not UTF-8, is kept as it is.
void AppendTsvEscaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

std::string IsoTime(std::uint64_t microseconds) {
    char text[kTimeSize];
    return std::string(text, FormatIsoTime(text, microseconds));
}

// A capture whose read failed is counted as unreadable, but the counts it reached are still added.
// `packets` stays true once any pcap or pcapng capture is added, and `interrupted` is or-ed across
// captures. Link stats are merged by dereferencing sum.link.
void Total::Add(const Summary& s) {
    ++captures;
    if (!s.error.empty()) ++unreadable;
    packets |= s.format == CaptureFormat::Pcap || s.format == CaptureFormat::Pcapng;
    sum.ok += s.ok;
    sum.okV1 += s.okV1;
    sum.okV2 += s.okV2;
    sum.okSigned += s.okSigned;
    sum.badCrc += s.badCrc;
    sum.unknownId += s.unknownId;
    sum.truncated += s.truncated;
    sum.garbageBytes += s.garbageBytes;
    sum.garbageRuns += s.garbageRuns;
    sum.packets += s.packets;
    sum.datagrams += s.datagrams;
    sum.skippedPackets += s.skippedPackets;
    sum.droppedDatagrams += s.droppedDatagrams;
    sum.tcpSegments += s.tcpSegments;
    sum.streamHoles += s.streamHoles;
    sum.streamBytesLost += s.streamBytesLost;
    sum.retransmittedBytes += s.retransmittedBytes;
    sum.signaturesGood += s.signaturesGood;
    sum.signaturesBad += s.signaturesBad;
    sum.signaturesUnchecked += s.signaturesUnchecked;
    sum.replays += s.replays;
    sum.interrupted |= s.interrupted;
    if (s.link) sum.link->Add(*s.link);
}

// A capture that could not be opened adds to both counts and nothing else.
void Total::AddUnopened() {
    ++captures;
    ++unreadable;
}

// The fields of one record for scripts, each column set at most once; values that are text
// point into what outlives the record's writing, or into `time`.
struct Report::Record {
    // Column c is bit c % 64 of word c / 64; for example, column 70 is bit 6 of word 1. Entries of
    // the value arrays whose bit is clear keep stale values and are never read.
    std::array<std::uint64_t, 2> set{};  // a bit per column that the record has
    std::array<std::uint64_t, kColumns> numbers;
    std::array<double, kColumns> decimals;
    std::array<std::string_view, kColumns> texts;
    // The frame's own time stamp goes here; the slots below are for times set through Time.
    char time[kTimeSize];
    // More times, and texts made for the record, that its texts may point into.
    char times[3][kTimeSize];
    // These strings own the endpoint texts that `texts` points into. They stay valid until the
    // next record assigns them.
    std::array<std::string, 3> made;

    void Mark(Column c) noexcept { set[c / 64] |= std::uint64_t{1} << (c % 64); }
    bool Has(std::size_t c) const noexcept { return (set[c / 64] >> (c % 64) & 1) != 0; }
    void Number(Column c, std::uint64_t value) noexcept {
        Mark(c);
        numbers[c] = value;
    }
    // A flag is stored as 0 or 1 in `numbers` and written as true or false.
    void Flag(Column c, bool value) noexcept { Number(c, value ? 1 : 0); }
    void Text(Column c, std::string_view value) noexcept {
        Mark(c);
        texts[c] = value;
    }
    void Decimal(Column c, double value) noexcept {
        Mark(c);
        decimals[c] = value;
    }
    // A time in the `slot`th of the record's places for one.
    void Time(Column c, int slot, std::uint64_t microseconds) noexcept {
        Text(c, std::string_view(times[slot], FormatIsoTime(times[slot], microseconds)));
    }
};

// The name is escaped once here for JSON or TSV and written unescaped from then on. Text lines
// start with `shown` instead. The record is allocated once and reused for every record of the
// report.
Report::Report(ReportStyle style, ReportDetail detail, std::string_view name, std::string shown, ReportWriter write)
    : style_(style), detail_(detail), hasName_(true), shown_(std::move(shown)), write_(std::move(write)),
      record_(std::make_unique<Record>()) {
    if (style_ == ReportStyle::Json) AppendJsonEscaped(escaped_, name);
    if (style_ == ReportStyle::Tsv) AppendTsvEscaped(escaped_, name);
}

// Without a name, records have no file column, and text lines have no prefix before their first ":
// ".
Report::Report(ReportStyle style, ReportDetail detail, ReportWriter write)
    : style_(style), detail_(detail), hasName_(false), write_(std::move(write)), record_(std::make_unique<Record>()) {}

Report::~Report() = default;

// Every column is listed in enum order, which matches the one cell per column that Write puts in
// each TSV row.
std::string Report::TsvHeader() {
    std::string line;
    for (const ColumnInfo& column : kColumnInfo) {
        if (!line.empty()) line += '\t';
        line += column.name;
    }
    return line + "\n";
}

// Nothing and Summaries detail drop every event. Problems detail drops only OK frames with no bad
// signature and no replay, so holes, garbage and every other frame status are still written.
void Report::OnEvent(const Event& event) {
    if (detail_ == ReportDetail::Nothing || detail_ == ReportDetail::Summaries) return;
    const auto* frame = std::get_if<FrameEvent>(&event);
    if (frame && frame->scanned.status == FrameStatus::Ok && detail_ == ReportDetail::Problems &&
        frame->signature != SignatureVerdict::Bad && !frame->replay)
        return;
    const bool text = style_ == ReportStyle::Text;
    // The Line holds only a reference to line_, so the clearing and name prefix done by NewRecord
    // below come before anything appended through it.
    Line line(line_);
    if (const auto* hole = std::get_if<HoleEvent>(&event)) {
        Record& r = NewRecord("hole");
        if (!text) {
            r.Number(kPacket, hole->packet);
            r.Number(kBytesLost, hole->length);
            r.Text(kTransport, hole->flow.transport == Transport::Tcp ? "tcp" : "udp");
            // The endpoints are kept in the record's own strings because text columns only point
            // at their text.
            r.made[0] = FormatEndpoint(hole->flow.source);
            r.made[1] = FormatEndpoint(hole->flow.destination);
            r.Text(kSource, r.made[0]);
            r.Text(kDestination, r.made[1]);
        } else {
            line << ": packet " << hole->packet << ": " << FormatFlow(hole->flow) << ": ";
            Count(line, hole->length, "byte", "bytes") << " of the stream missing from the capture; it goes on after them";
        }
        Write();
        return;
    }
    if (const auto* garbage = std::get_if<GarbageEvent>(&event)) {
        Record& r = NewRecord("garbage");
        if (!text) {
            // A packet number of 0 is left out of both the record and the text line.
            if (garbage->packet != 0) r.Number(kPacket, garbage->packet);
            r.Number(kOffset, garbage->run.offset);
            r.Number(kBytes, garbage->run.length);
        } else {
            line << ":" << garbage->run.offset << ": ";
            if (garbage->packet != 0) line << "packet " << garbage->packet << ": ";
            Count(line << "garbage (", garbage->run.length, "byte", "bytes") << ")";
        }
        Write();
        return;
    }
    // Anything that is neither a hole nor garbage is treated as a frame from here on.
    const FrameEvent& e = *frame;
    const ScannedFrame& s = e.scanned;
    const Header& h = s.frame.header;
    Record& r = NewRecord("frame");
    std::string_view time;
    // The time is formatted once into r.time, so both the record and the text line below point at
    // the same text.
    if (s.prefix) {
        // A .tlog time stamp's low two bits may hold the link it was received on.
        time = std::string_view(r.time, FormatIsoTime(r.time, *s.prefix & ~std::uint64_t{3}));
    }
    if (!text) {
        if (e.packet != 0) r.Number(kPacket, e.packet);
        r.Number(kOffset, s.offset);
        if (s.prefix) {
            r.Text(kTime, time);
            // The link is the low two bits of the prefix, so a prefix ending in binary 10 gives
            // link 2. The masked value above is the time that is shown.
            r.Number(kLink, *s.prefix & 3);
        }
        r.Text(kStatus, StatusName(s.status));
        // A .tlog record cut inside its time stamp has no frame begun: version 0.
        if (h.version != 0) r.Number(kVersion, h.version);
        // A header that was cut short leaves its fields unset rather than written as zeros.
        if (s.headerComplete) {
            r.Number(kMsgid, h.messageId);
            if (s.message) r.Text(kName, s.message->name);
            r.Number(kSeq, h.sequence);
            r.Number(kSysid, h.system);
            r.Number(kCompid, h.component);
            r.Number(kLen, h.length);
            r.Number(kIncompatFlags, h.incompatFlags);
            r.Number(kCompatFlags, h.compatFlags);
            r.Flag(kSigned, h.isSigned());
            if (s.message) r.Number(kCrcExtra, s.message->crcExtra);
        }
        if (e.signature != SignatureVerdict::None) {
            r.Text(kSignature, SignatureName(e.signature));
            r.Number(kSignatureLink, s.signature.block.linkId);
            r.Time(kSignatureTime, 0, SignatureTimeMicroseconds(s.signature.block.timestamp));
            if (e.signature == SignatureVerdict::Good) r.Flag(kReplay, e.replay);
        }
        // An OK frame's CRC matched, so its expected CRC is the wire CRC. A bad-CRC frame's
        // expected CRC is computed from the partial CRC and the table's CRC_EXTRA, which needs its
        // message to be known.
        switch (s.status) {
            case FrameStatus::Ok:
                r.Number(kWireCrc, s.frame.wireCrc);
                r.Number(kExpectedCrc, s.frame.wireCrc);
                break;
            case FrameStatus::UnknownId: r.Number(kWireCrc, s.frame.wireCrc); break;
            case FrameStatus::Truncated:
                r.Number(kNeeds, s.needs);
                r.Number(kHas, s.has);
                break;
            case FrameStatus::BadCrc:
                r.Number(kWireCrc, s.frame.wireCrc);
                r.Number(kExpectedCrc, CrcWithExtra(s.frame.partialCrc, s.message->crcExtra));
                r.Text(kCause, CauseName(e.cause));
                if (e.findings.otherExtra) r.Number(kOtherCrcExtra, *e.findings.otherExtra);
                if (e.findings.zerosPutBack != 0) r.Number(kZerosPutBack, e.findings.zerosPutBack);
                break;
        }
        Write();
        return;
    }
    // A text line reads "NAME:OFFSET: [packet N: ][TIME link L: ]STATUS: ..."; NAME is written by
    // NewRecord.
    line << ":" << s.offset << ": ";
    if (e.packet != 0) line << "packet " << e.packet << ": ";
    if (s.prefix) line << time << " link " << (*s.prefix & 3) << ": ";
    switch (s.status) {
        case FrameStatus::Ok:
            DescribeFrame(line << "OK: ", e);
            // Its CRC checks, but its length is not one its definition allows.
            if (s.message && !LengthAllowed(h, *s.message)) {
                // Version 1 lengths are checked against both bounds, while version 2 lengths are
                // reported only when over the maximum.
                if (h.version == 1) line << "; len outside " << s.message->minLength << ".." << s.message->maxLength << ", the lengths its definition allows";
                else line << "; len over " << s.message->maxLength << ", the longest its definition allows";
            }
            break;
        case FrameStatus::UnknownId: DescribeFrame(line << "unknown id: ", e); break;
        case FrameStatus::Truncated:
            line << "truncated (needs " << s.needs << ", has " << s.has << "): ";
            if (s.headerComplete) DescribeFrame(line, e);
            else if (h.version == 0) line << ".tlog record cut inside its time stamp";
            else line << "v" << h.version;
            break;
        case FrameStatus::BadCrc: {
            // The expected CRC is computed as for the record form, and the cause that Why explains
            // follows the two CRCs.
            const std::uint16_t expected = CrcWithExtra(s.frame.partialCrc, s.message->crcExtra);
            DescribeFrame(line << "bad CRC: ", e);
            Why(line << ": wire " << Hex(s.frame.wireCrc, 4) << ", expected " << Hex(expected, 4) << "; ", e);
            break;
        }
    }
    Write();
}

// Only Nothing detail stops a note. In text, a known id means the frames disagree with the table's
// definition, and an unknown id gives a proposed CRC_EXTRA.
void Report::OnAgreement(const Agreement& a) {
    if (detail_ == ReportDetail::Nothing) return;
    Record& r = NewRecord("note");
    if (style_ != ReportStyle::Text) {
        r.Number(kMsgid, a.id);
        if (a.message) {
            r.Text(kName, a.message->name);
            r.Number(kCrcExtra, a.message->crcExtra);
        }
        r.Number(kOtherCrcExtra, a.crcExtra);
        r.Number(kFrames, a.frames);
    } else if (a.message) {
        Line line(line_);
        Count(line << ": " << a.message->name << " (" << a.id << "): ", a.frames, "bad frame", "bad frames")
            << " would match with CRC_EXTRA " << a.crcExtra << "; table: " << a.message->crcExtra
            << " (sender and table disagree on the definition)";
    } else {
        Line line(line_);
        Count(line << ": unknown id " << a.id << ": ", a.frames, "frame", "frames")
            << " agree on CRC_EXTRA " << a.crcExtra << " (a proposal: frames of an unknown id are not verified)";
    }
    Write();
}

void Report::OnSummary(const Summary& s) { WriteSummary(s, "summary"); }

void Report::OnInterim(const Summary& s) { WriteSummary(s, "interim"); }

// The order of writing is the untracked-ids note (final summary only), then the link records, then
// the summary record. NewRecord must come directly before WriteSummaryCounts, which fills and
// writes that same record. A capture counts as packets when it is pcap or pcapng, or when any
// packet was counted.
void Report::WriteSummary(const Summary& s, std::string_view kind) {
    if (detail_ == ReportDetail::Nothing) return;
    if (s.untrackedUnknownIds != 0 && kind == "summary") {
        Record& note = NewRecord("note");
        if (style_ != ReportStyle::Text) {
            note.Number(kFrames, s.untrackedUnknownIds);
        } else {
            Line line(line_);
            Count(line << ": ", s.untrackedUnknownIds, "frame", "frames")
                << " of unknown ids past the first " << std::uint64_t{Diagnosis::kUnknownIdsTracked}
                << " not tracked (no CRC_EXTRA is proposed for them)";
        }
        Write();
    }
    WriteLink(s, kind);
    Record& r = NewRecord(kind);
    if (style_ != ReportStyle::Text) {
        r.Text(kFormat, CaptureFormatName(s.format));
        if (!s.error.empty()) r.Text(kError, s.error);
    } else {
        // The summary line's counts follow this prefix, so an interim line reads "NAME: so far: N
        // frames OK ...".
        line_ += kind == "interim" ? ": so far: " : ": ";
    }
    WriteSummaryCounts(s, s.format == CaptureFormat::Pcap || s.format == CaptureFormat::Pcapng || s.packets != 0);
}

// `kind` is "summary", "interim" or "total". Interim records get the "interim_" prefix and stop
// after the per-system loss records. Only the final summary and the total go on to notes,
// messages, flows and signing links.
void Report::WriteLink(const Summary& s, std::string_view kind) {
    if (!s.link) return;
    const LinkStats& link = *s.link;
    const bool text = style_ == ReportStyle::Text;
    const bool interim = kind == "interim";
    // Text lines of the summary so far say so.
    const auto begin = [&](std::string_view recordKind) -> Record& {
        // The kind is built in the member kind_ because NewRecord keeps only a view of it, and
        // that view must last until Write.
        kind_ = interim ? "interim_" : "";
        kind_ += recordKind;
        Record& r = NewRecord(kind_);
        if (text) line_ += interim ? ": so far: " : ": ";
        return r;
    };
    // For scripts the record gets frames, lost, repeated and loss_percent. For text the line gets,
    // for example, "10 frames, 1 lost (9.09 %)", plus the repeats when there are any.
    const auto loss = [&](Record& r, const SequenceCount& c) {
        if (!text) {
            r.Number(kFrames, c.frames);
            r.Number(kLost, c.lost);
            r.Number(kRepeated, c.repeated);
            r.Decimal(kLossPercent, c.LossPercent());
            return;
        }
        Line line(line_);
        Count(line, c.frames, "frame", "frames") << ", " << c.lost << " lost (" << Fixed(c.LossPercent()) << " %)";
        if (c.repeated != 0) line << ", " << c.repeated << " repeated";
    };
    if (link.first() && !interim) {
        // The time range has no record of its own: the summary carries it.
        if (text) {
            begin("time");
            char first[kTimeSize], last[kTimeSize];
            Line(line_) << "from " << std::string_view(first, FormatIsoTime(first, *link.first())) << " to "
                        << std::string_view(last, FormatIsoTime(last, *link.last())) << " ("
                        << Seconds(*link.last() - *link.first()) << " s)";
            Write();
        }
    }
    for (const auto& [key, count] : link.Sources()) {
        Record& r = begin("system");
        if (!text) {
            // A source key holds the system id in its high byte and the component in its low byte,
            // so 0x0101 is written as system 1/1.
            r.Number(kSysid, key >> 8);
            r.Number(kCompid, key & 0xFF);
        } else {
            Line(line_) << "system " << (key >> 8) << "/" << (key & 0xFF) << ": ";
        }
        loss(r, count);
        Write();
    }
    if (interim) return;
    // This note has no record for scripts; only text lines say how many frames were left out.
    if (link.untrackedSources() != 0 && text) {
        begin("note");
        Line line(line_);
        Count(line, link.untrackedSources(), "frame", "frames") << " of systems past the most followed, not counted for loss";
        Write();
    }
    // `other` marks the aggregate of ids past the tracked ones, which has no msgid. The two times
    // use slots 0 and 1 so both survive until Write.
    const auto message = [&](std::uint32_t id, const MessageCount& m, bool other) {
        Record& r = begin("message");
        if (!text) {
            if (!other) r.Number(kMsgid, id);
            if (m.message) r.Text(kName, m.message->name);
            r.Number(kOk, m.ok);
            r.Number(kBadCrc, m.bad());
            r.Number(kBadCrcNoCrcExtra, m.badCrc[kCauseNoCrcExtra]);
            r.Number(kBadCrcOtherCrcExtra, m.badCrc[kCauseOtherCrcExtra]);
            r.Number(kBadCrcTrimmedPayload, m.badCrc[kCauseTrimmedPayload]);
            r.Number(kBadCrcDamaged, m.badCrc[kCauseDamaged]);
            r.Number(kUnknownId, m.unknown);
            r.Number(kTruncated, m.truncated);
            if (const auto rate = m.RateHz()) r.Decimal(kRateHz, *rate);
            if (m.first) r.Time(kFirstTime, 0, *m.first);
            if (m.last) r.Time(kLastTime, 1, *m.last);
            Write();
            return;
        }
        Line line(line_);
        if (other) line << "other ids (past the first " << LinkStats::kMaxIds << "): ";
        else if (m.message) line << m.message->name << " (" << id << "): ";
        else line << "id " << id << ": ";
        // An id with only frames of an unknown id says so, rather than reporting "0 frames".
        if (m.unknown != 0 && m.ok == 0 && m.bad() == 0) {
            Count(line, m.unknown, "frame", "frames") << " of an unknown id";
        } else {
            Count(line, m.ok, "frame", "frames");
            if (const auto rate = m.RateHz()) line << ", " << Fixed(*rate) << " Hz";
            if (m.first && m.last) {
                char first[kTimeSize], last[kTimeSize];
                line << ", " << std::string_view(first, FormatIsoTime(first, *m.first)) << " to "
                     << std::string_view(last, FormatIsoTime(last, *m.last));
            }
            if (m.bad() != 0) {
                line << ", " << m.bad() << " bad CRC (";
                const char* separator = "";
                // Causes are listed in this fixed order, and those with a zero count are skipped.
                // For example, 2 and 1 give "(2 no CRC_EXTRA, 1 damaged in transit)".
                const std::pair<CauseIndex, const char*> causes[] = {{kCauseNoCrcExtra, "no CRC_EXTRA"},
                                                                     {kCauseOtherCrcExtra, "other CRC_EXTRA"},
                                                                     {kCauseTrimmedPayload, "trimmed payload"},
                                                                     {kCauseDamaged, "damaged in transit"}};
                for (const auto& [cause, name] : causes) {
                    if (m.badCrc[cause] == 0) continue;
                    line << separator << m.badCrc[cause] << " " << name;
                    separator = ", ";
                }
                line << ")";
            }
            if (m.unknown != 0) line << ", " << m.unknown << " of an unknown id";
        }
        if (m.truncated != 0) line << ", " << m.truncated << " truncated";
        Write();
    };
    for (const auto& [id, m] : link.Messages()) message(id, m, false);
    const MessageCount& others = link.OtherIds();
    // The aggregate of other ids is written only when it holds some frame.
    if (others.ok + others.bad() + others.unknown + others.truncated != 0) message(0, others, true);
    for (const LinkStats::FlowCount& f : link.Flows()) {
        Record& r = begin("flow");
        if (!text) {
            r.Text(kTransport, f.key.transport == Transport::Tcp ? "tcp" : "udp");
            r.made[0] = FormatEndpoint(f.key.source);
            r.made[1] = FormatEndpoint(f.key.destination);
            r.Text(kSource, r.made[0]);
            r.Text(kDestination, r.made[1]);
        } else {
            Line(line_) << "flow " << FormatFlow(f.key) << ": ";
        }
        loss(r, f.count);
        Write();
    }
    // The flows past the tracked ones get one record, with no endpoints, and only when it counted
    // frames.
    if (link.OtherFlows().frames != 0) {
        Record& r = begin("flow");
        if (text) Line(line_) << "other flows (past the first " << LinkStats::kMaxFlows << "): ";
        loss(r, link.OtherFlows());
        Write();
    }
    for (const auto& [linkId, sig] : link.Signatures()) {
        Record& r = begin("signing");
        if (!text) {
            r.Number(kSignatureLink, linkId);
            r.Number(kSignaturesGood, sig.good);
            r.Number(kSignaturesBad, sig.bad);
            r.Number(kSignaturesUnchecked, sig.unchecked);
            r.Number(kReplays, sig.replays);
        } else {
            Line(line_) << "signing link " << linkId << ": " << sig.good << " good, " << sig.bad << " bad, "
                        << sig.unchecked << " not checked, " << sig.replays << (sig.replays == 1 ? " replay" : " replays");
        }
        Write();
    }
}

// A capture that could not be opened gets a summary record that has only its error.
void Report::OnUnopened(std::string_view reason) {
    if (detail_ == ReportDetail::Nothing) return;
    Record& r = NewRecord("summary");
    if (style_ != ReportStyle::Text) r.Text(kError, reason);
    else Line(line_) << ": unreadable: " << reason;
    Write();
}

// The total is written through a temporary report with no name. For text, "total" stands in as the
// name only while WriteLink runs, so its lines start "total: ". The total line itself begins with
// its own "total: ". With hasName_ false, no file column and no nothing_checked flag is written.
void Report::WriteTotal(ReportStyle style, ReportDetail detail, const Total& total, ReportWriter write) {
    if (detail == ReportDetail::Nothing) return;
    Report report(style, detail, std::move(write));
    if (style == ReportStyle::Text) report.shown_ = "total";
    report.hasName_ = style == ReportStyle::Text;
    report.WriteLink(total.sum, "total");
    report.hasName_ = false;
    Record& r = report.NewRecord("total");
    if (style != ReportStyle::Text) {
        r.Number(kCaptures, total.captures);
        r.Number(kUnreadable, total.unreadable);
    } else {
        Line line(report.line_);
        Count(line << "total: ", total.captures, "capture", "captures") << " (" << total.unreadable << " unreadable): ";
    }
    report.WriteSummaryCounts(total.sum, total.packets);
}

// The counts that a summary and a total share, then the record written.
void Report::WriteSummaryCounts(const Summary& s, bool packets) {
    Record& r = *record_;
    if (style_ != ReportStyle::Text) {
        r.Number(kOk, s.ok);
        r.Number(kOkV1, s.okV1);
        r.Number(kOkV2, s.okV2);
        r.Number(kOkSigned, s.okSigned);
        r.Number(kBadCrc, s.badCrc);
        r.Number(kUnknownId, s.unknownId);
        r.Number(kTruncated, s.truncated);
        r.Number(kGarbageBytes, s.garbageBytes);
        r.Number(kGarbageRuns, s.garbageRuns);
        if (packets) {
            r.Number(kPackets, s.packets);
            r.Number(kDatagrams, s.datagrams);
            r.Number(kTcpSegments, s.tcpSegments);
            r.Number(kSkippedPackets, s.skippedPackets);
        }
        if (s.streamHoles + s.retransmittedBytes != 0 || s.tcpSegments != 0) {
            r.Number(kStreamHoles, s.streamHoles);
            r.Number(kStreamBytesLost, s.streamBytesLost);
            r.Number(kRetransmittedBytes, s.retransmittedBytes);
        }
        if (s.droppedDatagrams != 0) r.Number(kDroppedDatagrams, s.droppedDatagrams);
        if (s.okSigned != 0) {
            r.Number(kSignaturesGood, s.signaturesGood);
            r.Number(kSignaturesBad, s.signaturesBad);
            r.Number(kSignaturesUnchecked, s.signaturesUnchecked);
            r.Number(kReplays, s.replays);
        }
        if (s.link) {
            const SequenceCount total = s.link->Total();
            r.Number(kLost, total.lost);
            r.Number(kRepeated, total.repeated);
            r.Decimal(kLossPercent, total.LossPercent());
            if (s.link->first()) {
                r.Time(kFirstTime, 0, *s.link->first());
                r.Time(kLastTime, 1, *s.link->last());
                // The duration is in seconds. For example, 3000250 microseconds become 3.00025,
                // which "%.6f" writes as "3.000250".
                r.Decimal(kDuration, static_cast<double>(*s.link->last() - *s.link->first()) / 1e6);
            }
        }
        r.Flag(kInterrupted, s.interrupted);
        if (hasName_ && s.error.empty()) r.Flag(kNothingChecked, s.checkedNothing());
        Write();
        return;
    }
    Line line(line_);
    Count(line, s.ok, "frame", "frames") << " OK (v1 " << s.okV1 << ", v2 " << s.okV2 << ", signed " << s.okSigned
                                         << "), " << s.badCrc << " bad CRC, " << s.unknownId << " unknown id, "
                                         << s.truncated << " truncated, ";
    Count(line, s.garbageBytes, "garbage byte", "garbage bytes") << " in ";
    Count(line, s.garbageRuns, "run", "runs");
    if (packets) {
        Count(line << "; ", s.packets, "packet", "packets") << ": ";
        Count(line, s.datagrams, "UDP datagram", "UDP datagrams") << ", ";
        if (s.tcpSegments != 0) Count(line, s.tcpSegments, "TCP segment", "TCP segments") << ", ";
        Count(line, s.skippedPackets, "other packet", "other packets") << " skipped";
    }
    // Never a silent all-clear: a capture that held nothing to check says so.
    if (hasName_ && s.error.empty() && s.checkedNothing()) {
        // A packet capture with neither a UDP datagram nor a TCP segment had nothing this program
        // reads. Any other capture had frames, but none of a known id.
        line << (packets && s.datagrams == 0 && s.tcpSegments == 0
                     ? "; nothing checked (no UDP datagram or TCP segment: only MAVLink over UDP and TCP is read)"
                     : "; nothing checked (no frame of a known id)");
    }
    if (s.streamHoles != 0) {
        Count(line << "; ", s.streamBytesLost, "byte", "bytes") << " of streams missing in ";
        Count(line, s.streamHoles, "hole", "holes");
    }
    if (s.retransmittedBytes != 0) Count(line << "; ", s.retransmittedBytes, "byte", "bytes") << " sent again, taken once";
    if (s.droppedDatagrams != 0)
        Count(line << "; ", s.droppedDatagrams, "datagram", "datagrams") << " dropped here (read too late), not by the link";
    if (s.signaturesBad != 0) Count(line << "; ", s.signaturesBad, "bad signature", "bad signatures");
    if (s.replays != 0) Count(line << "; ", s.replays, "replayed signature", "replayed signatures");
    if (s.interrupted) line << "; interrupted";
    // Counts of a capture whose read failed cover only what came before the failure.
    if (hasName_ && !s.error.empty()) line << "; not read to its end: " << s.error;
    Write();
}

// Text records start over from the shown name. Records for scripts clear every column bit, so no
// column of the previous record is carried over. The file and record columns only point at
// escaped_ and `kind`, which must outlive the following Write.
Report::Record& Report::NewRecord(std::string_view kind) {
    Record& r = *record_;
    line_.clear();
    if (style_ == ReportStyle::Text) {
        if (hasName_) line_ += shown_;
        return r;
    }
    r.set = {};
    if (hasName_) r.Text(kFile, escaped_);
    r.Text(kRecord, kind);
    return r;
}

namespace {

// What a record for scripts is written with: short pieces gathered in a buffer on the stack and
// appended to the line in bigger ones, as a report may have a record for every frame.
class Appender {
public:
    // The buffer is appended on destruction, so the line is not complete until the Appender goes
    // out of scope.
    explicit Appender(std::string& out) : out_(out) {}
    ~Appender() { Flush(); }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    void Put(char c) {
        Room(1);
        buffer_[used_++] = c;
    }
    // Text longer than a quarter of the buffer (128 bytes) is appended directly, after the
    // buffered bytes so the order holds.
    void Put(std::string_view text) {
        if (text.size() > sizeof buffer_ / 4) {
            Flush();
            out_.append(text);
            return;
        }
        Room(text.size());
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    // Room(20) leaves space for the longest std::uint64_t, and used_ is set from where to_chars
    // stopped.
    void Number(std::uint64_t n) {
        Room(20);
        used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + used_ + 20, n).ptr - buffer_);
    }
    // The line so far, for what appends to it directly.
    std::string& Line() {
        Flush();
        return out_;
    }

private:
    // No caller asks for more than 128 bytes, so a flushed, empty buffer always has the room asked
    // for.
    void Room(std::size_t n) {
        if (used_ + n > sizeof buffer_) Flush();
    }
    void Flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }

    std::string& out_;
    char buffer_[512];
    std::size_t used_ = 0;
};

// Whether JSON or TSV would write the text as it is.
bool Plain(std::string_view text, ReportStyle style) noexcept {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (style == ReportStyle::Json ? u < 0x20 || u >= 0x80 || u == '"' || u == '\\'
                                       : u == '\t' || u == '\n' || u == '\r' || u == '\\')
            return false;
    }
    return true;
}

}  // namespace

// Text lines are already built and only get their newline. JSON writes only the set columns, in
// column order. TSV writes every column, leaving a cell empty when it is unset.
void Report::Write() {
    if (style_ == ReportStyle::Text) {
        line_ += '\n';
        write_(line_);
        return;
    }
    const Record& r = *record_;
    const bool json = style_ == ReportStyle::Json;
    // line_ was emptied by NewRecord and holds nothing of a text line.
    {
        // This block ends before write_ is called so that the Appender's destructor has flushed
        // the whole record into line_.
        Appender line(line_);
        const auto value = [&](std::size_t c) {
            switch (kColumnInfo[c].type) {
                case Type::Number: line.Number(r.numbers[c]); break;
                case Type::Flag: line.Put(r.numbers[c] != 0 ? "true" : "false"); break;
                case Type::Decimal:
                case Type::Seconds: {
                    char text[48];
                    // Seconds keep six decimal places. Decimals keep six significant digits, so a
                    // loss of 2.9411764 is written as "2.94118". A negative snprintf result writes
                    // nothing.
                    const int n = std::snprintf(text, sizeof text, kColumnInfo[c].type == Type::Seconds ? "%.6f" : "%.6g",
                                                r.decimals[c]);
                    line.Put(std::string_view(text, static_cast<std::size_t>(std::max(n, 0))));
                    break;
                }
                case Type::Text:
                    if (json) line.Put('"');
                    // The name was escaped once, when the report began.
                    if (c == kFile || Plain(r.texts[c], style_)) line.Put(r.texts[c]);
                    else if (json) AppendJsonEscaped(line.Line(), r.texts[c]);
                    else AppendTsvEscaped(line.Line(), r.texts[c]);
                    if (json) line.Put('"');
                    break;
            }
        };
        if (json) {
            const auto& keys = JsonKeys();
            char separator = '{';
            for (std::size_t word = 0; word < r.set.size(); ++word) {
                for (std::uint64_t bits = r.set[word]; bits != 0; bits &= bits - 1) {
                    // __builtin_ctzll gives the lowest set bit, and `bits &= bits - 1` clears it.
                    // For example, word 0 with bits 1010 in binary writes column 1, then column 3.
                    const auto c = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                    line.Put(separator);
                    separator = ',';
                    line.Put(keys[c]);
                    value(c);
                }
            }
            line.Put("}\n");
        } else {
            for (std::size_t c = 0; c < kColumns; ++c) {
                if (c != 0) line.Put('\t');
                if (r.Has(c)) value(c);
            }
            line.Put('\n');
        }
    }
    write_(line_);
}

}  // namespace mavlink
