#include "mavlink/report.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <variant>
#include <vector>

namespace mavlink {
namespace {

enum Column {
    kFile, kRecord, kPacket, kOffset, kTime, kLink, kStatus, kVersion, kMsgid, kName, kSeq, kSysid, kCompid, kLen,
    kIncompatFlags, kCompatFlags, kSigned, kWireCrc, kExpectedCrc, kCrcExtra, kCause, kOtherCrcExtra, kZerosPutBack,
    kNeeds, kHas, kBytes, kFrames, kFormat, kOk, kOkV1, kOkV2, kOkSigned, kBadCrc, kUnknownId, kTruncated,
    kGarbageBytes, kGarbageRuns, kPackets, kDatagrams, kSkippedPackets, kError, kInterrupted, kColumns
};

constexpr std::array<const char*, kColumns> kColumnNames = {
    "file", "record", "packet", "offset", "time", "link", "status", "version", "msgid", "name", "seq", "sysid",
    "compid", "len", "incompat_flags", "compat_flags", "signed", "wire_crc", "expected_crc", "crc_extra", "cause",
    "other_crc_extra", "zeros_put_back", "needs", "has", "bytes", "frames", "format", "ok", "ok_v1", "ok_v2",
    "ok_signed", "bad_crc", "unknown_id", "truncated", "garbage_bytes", "garbage_runs", "packets", "datagrams",
    "skipped_packets", "error", "interrupted"};

std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Text and numbers appended to a line, without the temporaries that `+` makes: a report may
// have a line for every frame.
class Line {
public:
    explicit Line(std::string& text) : text_(text) {}
    Line& operator<<(std::string_view piece) {
        text_.append(piece);
        return *this;
    }
    Line& operator<<(std::uint64_t number) {
        char digits[20];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
        return *this;
    }

private:
    std::string& text_;
};

// "1 byte", "2 bytes".
Line& Count(Line& line, std::uint64_t n, std::string_view one, std::string_view many) {
    return line << n << " " << (n == 1 ? one : many);
}

const char* StatusName(FrameStatus status) {
    switch (status) {
        case FrameStatus::Ok: return "ok";
        case FrameStatus::BadCrc: return "bad_crc";
        case FrameStatus::UnknownId: return "unknown_id";
        case FrameStatus::Truncated: return "truncated";
    }
    return "";
}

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
void DescribeFrame(Line& line, const ScannedFrame& f) {
    const Header& h = f.frame.header;
    line << "v" << h.version;
    if (f.message) line << " " << f.message->name << " (" << h.messageId << ")";
    else line << " id " << h.messageId;
    line << " seq " << h.sequence << " sys " << h.system << "/" << h.component << " len " << h.length;
    if (h.compatFlags != 0) line << ", compat flags " << Hex(h.compatFlags, 2);
    if (h.isSigned()) line << ", signed (signature not checked)";
}

void Why(Line& line, const FrameEvent& e) {
    const Findings& f = e.findings;
    switch (e.cause) {
        case Cause::NoCrcExtra: line << "matches with no CRC_EXTRA (the sender leaves it out)"; break;
        case Cause::OtherCrcExtra:
            line << "would match with CRC_EXTRA " << *f.otherExtra << "; table: " << e.scanned.message->crcExtra
                 << " (sender and table disagree on the definition)";
            break;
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

}  // namespace

std::string IsoTime(std::uint64_t microseconds) {
    const auto seconds = static_cast<std::time_t>(microseconds / 1'000'000);
    std::tm t{};
    char text[64];
    if (!gmtime_r(&seconds, &t)) return std::to_string(microseconds) + " us";
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06uZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned>(microseconds % 1'000'000));
    return text;
}

struct Report::Record {
    using Value = std::variant<std::uint64_t, std::string, bool>;
    bool withFields = false;  // for scripts; people get `text`
    std::string text;         // the line for people
    std::vector<std::pair<Column, Value>> fields;

    void Set(Column column, Value value) {
        if (withFields) fields.emplace_back(column, std::move(value));
    }
};

Report::Report(ReportStyle style, ReportDetail detail, std::string name, std::function<void(std::string_view)> write)
    : style_(style), detail_(detail), name_(std::move(name)), write_(std::move(write)) {}

std::string Report::TsvHeader() {
    std::string line;
    for (const char* name : kColumnNames) {
        if (!line.empty()) line += '\t';
        line += name;
    }
    return line + "\n";
}

void Report::OnEvent(const Event& event) {
    if (detail_ == ReportDetail::Nothing) return;
    const auto* frame = std::get_if<FrameEvent>(&event);
    if (frame && frame->scanned.status == FrameStatus::Ok && detail_ == ReportDetail::Problems) return;
    if (const auto* garbage = std::get_if<GarbageEvent>(&event)) {
        Record r = NewRecord("garbage");
        if (garbage->packet != 0) r.Set(kPacket, garbage->packet);
        r.Set(kOffset, garbage->run.offset);
        r.Set(kBytes, garbage->run.length);
        Line line(r.text);
        line << name_ << ":" << garbage->run.offset << ": ";
        if (garbage->packet != 0) line << "packet " << garbage->packet << ": ";
        Count(line << "garbage (", garbage->run.length, "byte", "bytes") << ")";
        Write(r);
        return;
    }
    const FrameEvent& e = *frame;
    const ScannedFrame& s = e.scanned;
    const Header& h = s.frame.header;
    Record r = NewRecord("frame");
    r.Set(kStatus, std::string(StatusName(s.status)));
    r.Set(kOffset, s.offset);
    r.Set(kVersion, std::uint64_t{h.version});
    Line line(r.text);
    line << name_ << ":" << s.offset << ": ";
    if (e.packet != 0) {
        r.Set(kPacket, e.packet);
        line << "packet " << e.packet << ": ";
    }
    if (s.prefix) {
        // A .tlog time stamp's low two bits may hold the link it was received on.
        const std::uint64_t time = *s.prefix & ~std::uint64_t{3};
        r.Set(kTime, IsoTime(time));
        r.Set(kLink, *s.prefix & 3);
        line << IsoTime(time) << " link " << (*s.prefix & 3) << ": ";
    }
    if (s.headerComplete) {
        r.Set(kMsgid, std::uint64_t{h.messageId});
        if (s.message) {
            r.Set(kName, s.message->name);
            r.Set(kCrcExtra, std::uint64_t{s.message->crcExtra});
        }
        r.Set(kSeq, std::uint64_t{h.sequence});
        r.Set(kSysid, std::uint64_t{h.system});
        r.Set(kCompid, std::uint64_t{h.component});
        r.Set(kLen, std::uint64_t{h.length});
        r.Set(kIncompatFlags, std::uint64_t{h.incompatFlags});
        r.Set(kCompatFlags, std::uint64_t{h.compatFlags});
        r.Set(kSigned, h.isSigned());
    }
    switch (s.status) {
        case FrameStatus::Ok: DescribeFrame(line << "OK: ", s); break;
        case FrameStatus::UnknownId: DescribeFrame(line << "unknown id: ", s); break;
        case FrameStatus::Truncated:
            r.Set(kNeeds, std::uint64_t{s.needs});
            r.Set(kHas, std::uint64_t{s.has});
            line << "truncated (needs " << s.needs << ", has " << s.has << "): ";
            if (s.headerComplete) DescribeFrame(line, s);
            else line << "v" << h.version;
            break;
        case FrameStatus::BadCrc: {
            const std::uint16_t expected = CrcWithExtra(s.frame.partialCrc, s.message->crcExtra);
            r.Set(kExpectedCrc, std::uint64_t{expected});
            r.Set(kCause, std::string(CauseName(e.cause)));
            if (e.findings.otherExtra) r.Set(kOtherCrcExtra, std::uint64_t{*e.findings.otherExtra});
            if (e.findings.zerosPutBack != 0) r.Set(kZerosPutBack, std::uint64_t{e.findings.zerosPutBack});
            DescribeFrame(line << "bad CRC: ", s);
            Why(line << ": wire " << Hex(s.frame.wireCrc, 4) << ", expected " << Hex(expected, 4) << "; ", e);
            break;
        }
    }
    if (s.status != FrameStatus::Truncated) r.Set(kWireCrc, std::uint64_t{s.frame.wireCrc});
    if (s.status == FrameStatus::Ok) r.Set(kExpectedCrc, std::uint64_t{s.frame.wireCrc});
    Write(r);
}

void Report::OnAgreement(const Agreement& a) {
    if (detail_ == ReportDetail::Nothing) return;
    Record r = NewRecord("note");
    r.Set(kMsgid, std::uint64_t{a.id});
    r.Set(kOtherCrcExtra, std::uint64_t{a.crcExtra});
    r.Set(kFrames, a.frames);
    if (a.message) {
        r.Set(kName, a.message->name);
        r.Set(kCrcExtra, std::uint64_t{a.message->crcExtra});
        Line line(r.text);
        Count(line << name_ << ": " << a.message->name << " (" << a.id << "): ", a.frames, "bad frame", "bad frames")
            << " would match with CRC_EXTRA " << a.crcExtra << "; table: " << a.message->crcExtra
            << " (sender and table disagree on the definition)";
    } else {
        Line line(r.text);
        Count(line << name_ << ": unknown id " << a.id << ": ", a.frames, "frame", "frames")
            << " agree on CRC_EXTRA " << a.crcExtra << " (a proposal: frames of an unknown id are not verified)";
    }
    Write(r);
}

void Report::OnSummary(const Summary& s) {
    if (detail_ == ReportDetail::Nothing) return;
    Record r = NewRecord("summary");
    r.Set(kFormat, std::string(CaptureFormatName(s.format)));
    r.Set(kOk, s.ok);
    r.Set(kOkV1, s.okV1);
    r.Set(kOkV2, s.okV2);
    r.Set(kOkSigned, s.okSigned);
    r.Set(kBadCrc, s.badCrc);
    r.Set(kUnknownId, s.unknownId);
    r.Set(kTruncated, s.truncated);
    r.Set(kGarbageBytes, s.garbageBytes);
    r.Set(kGarbageRuns, s.garbageRuns);
    r.Set(kInterrupted, s.interrupted);
    if (!s.error.empty()) r.Set(kError, s.error);
    Line line(r.text);
    Count(line << name_ << ": ", s.ok, "frame", "frames")
        << " OK (v1 " << s.okV1 << ", v2 " << s.okV2 << ", signed " << s.okSigned << "), " << s.badCrc << " bad CRC, "
        << s.unknownId << " unknown id, " << s.truncated << " truncated, ";
    Count(line, s.garbageBytes, "garbage byte", "garbage bytes") << " in ";
    Count(line, s.garbageRuns, "run", "runs");
    if (s.format == CaptureFormat::Pcap || s.format == CaptureFormat::Pcapng) {
        r.Set(kPackets, s.packets);
        r.Set(kDatagrams, s.datagrams);
        r.Set(kSkippedPackets, s.skippedPackets);
        Count(line << "; ", s.packets, "packet", "packets") << ": ";
        Count(line, s.datagrams, "UDP datagram", "UDP datagrams") << ", ";
        Count(line, s.skippedPackets, "other packet", "other packets") << " skipped";
    }
    if (s.interrupted) line << "; interrupted";
    Write(r);
}

Report::Record Report::NewRecord(const char* kind) const {
    Record r;
    r.withFields = style_ != ReportStyle::Text;
    r.Set(kFile, name_);
    r.Set(kRecord, std::string(kind));
    return r;
}

void Report::Write(Record& r) {
    if (style_ == ReportStyle::Text) {
        r.text += '\n';
        write_(r.text);
        return;
    }
    std::array<const Record::Value*, kColumns> byColumn{};
    for (const auto& [column, value] : r.fields) byColumn[column] = &value;
    std::string line = style_ == ReportStyle::Json ? "{" : "";
    for (std::size_t i = 0; i < byColumn.size(); ++i) {
        const Record::Value* v = byColumn[i];
        if (style_ == ReportStyle::Tsv) {
            if (i != 0) line += '\t';
            if (!v) continue;
            if (const auto* n = std::get_if<std::uint64_t>(v)) line += std::to_string(*n);
            else if (const auto* b = std::get_if<bool>(v)) line += *b ? "true" : "false";
            else
                for (const char c : std::get<std::string>(*v)) line += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
            continue;
        }
        line += (i == 0 ? "\"" : ",\"") + std::string(kColumnNames[i]) + "\":";
        if (!v) {
            line += "null";
        } else if (const auto* n = std::get_if<std::uint64_t>(v)) {
            line += std::to_string(*n);
        } else if (const auto* b = std::get_if<bool>(v)) {
            line += *b ? "true" : "false";
        } else {
            line += '"';
            for (const char c : std::get<std::string>(*v)) {
                const auto u = static_cast<unsigned char>(c);
                if (c == '"' || c == '\\') {
                    line += '\\';
                    line += c;
                } else if (u < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", u);
                    line += escaped;
                } else {
                    line += c;
                }
            }
            line += '"';
        }
    }
    if (style_ == ReportStyle::Json) line += "}";
    line += '\n';
    write_(line);
}

}  // namespace mavlink
