#include "mavlink/report.h"

#include <array>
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

std::string Count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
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
std::string Describe(const ScannedFrame& f) {
    const Header& h = f.frame.header;
    std::string text = "v";
    text += std::to_string(h.version);
    if (f.message) text += " " + f.message->name + " (" + std::to_string(h.messageId) + ")";
    else text += " id " + std::to_string(h.messageId);
    text += " seq " + std::to_string(h.sequence) + " sys " + std::to_string(h.system) + "/" + std::to_string(h.component) +
            " len " + std::to_string(h.length);
    if (h.compatFlags != 0) text += ", compat flags " + Hex(h.compatFlags, 2);
    if (h.isSigned()) text += ", signed (signature not checked)";
    return text;
}

std::string Why(const FrameEvent& e) {
    const Findings& f = e.findings;
    const MessageInfo& m = *e.scanned.message;
    switch (e.cause) {
        case Cause::NoCrcExtra: return "matches with no CRC_EXTRA (the sender leaves it out)";
        case Cause::OtherCrcExtra:
            return "would match with CRC_EXTRA " + std::to_string(*f.otherExtra) + "; table: " + std::to_string(m.crcExtra) +
                   " (sender and table disagree on the definition)";
        case Cause::TrimmedPayload:
            return "matches with " + Count(f.zerosPutBack, "trailing zero byte", "trailing zero bytes") + " put back, len " +
                   std::to_string(e.scanned.frame.header.length + f.zerosPutBack) +
                   " (the payload was trimmed after its CRC was computed)";
        case Cause::Damaged: return "damaged in transit";
        case Cause::None: break;
    }
    return "";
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
        r.text = name_ + ":" + std::to_string(garbage->run.offset) + ": " +
                 (garbage->packet != 0 ? "packet " + std::to_string(garbage->packet) + ": " : "") + "garbage (" +
                 Count(garbage->run.length, "byte", "bytes") + ")";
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
    r.text = name_ + ":" + std::to_string(s.offset) + ": ";
    if (e.packet != 0) {
        r.Set(kPacket, e.packet);
        r.text += "packet " + std::to_string(e.packet) + ": ";
    }
    if (s.prefix) {
        // A .tlog time stamp's low two bits may hold the link it was received on.
        const std::uint64_t time = *s.prefix & ~std::uint64_t{3};
        r.Set(kTime, IsoTime(time));
        r.Set(kLink, *s.prefix & 3);
        r.text += IsoTime(time) + " link " + std::to_string(*s.prefix & 3) + ": ";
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
        case FrameStatus::Ok: r.text += "OK: " + Describe(s); break;
        case FrameStatus::UnknownId: r.text += "unknown id: " + Describe(s); break;
        case FrameStatus::Truncated:
            r.Set(kNeeds, std::uint64_t{s.needs});
            r.Set(kHas, std::uint64_t{s.has});
            r.text += "truncated (needs " + std::to_string(s.needs) + ", has " + std::to_string(s.has) + "): " +
                      (s.headerComplete ? Describe(s) : "v" + std::to_string(h.version));
            break;
        case FrameStatus::BadCrc: {
            const std::uint16_t expected = CrcWithExtra(s.frame.partialCrc, s.message->crcExtra);
            r.Set(kExpectedCrc, std::uint64_t{expected});
            r.Set(kCause, std::string(CauseName(e.cause)));
            if (e.findings.otherExtra) r.Set(kOtherCrcExtra, std::uint64_t{*e.findings.otherExtra});
            if (e.findings.zerosPutBack != 0) r.Set(kZerosPutBack, std::uint64_t{e.findings.zerosPutBack});
            r.text += "bad CRC: " + Describe(s) + ": wire " + Hex(s.frame.wireCrc, 4) + ", expected " + Hex(expected, 4) +
                      "; " + Why(e);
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
        r.text = name_ + ": " + a.message->name + " (" + std::to_string(a.id) + "): " +
                 Count(a.frames, "bad frame", "bad frames") + " would match with CRC_EXTRA " + std::to_string(a.crcExtra) +
                 "; table: " + std::to_string(a.message->crcExtra) + " (sender and table disagree on the definition)";
    } else {
        r.text = name_ + ": unknown id " + std::to_string(a.id) + ": " + Count(a.frames, "frame", "frames") +
                 " agree on CRC_EXTRA " + std::to_string(a.crcExtra) + " (a proposal: frames of an unknown id are not verified)";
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
    r.text = name_ + ": " + Count(s.ok, "frame", "frames") + " OK (v1 " + std::to_string(s.okV1) + ", v2 " +
             std::to_string(s.okV2) + ", signed " + std::to_string(s.okSigned) + "), " + std::to_string(s.badCrc) +
             " bad CRC, " + std::to_string(s.unknownId) + " unknown id, " + std::to_string(s.truncated) + " truncated, " +
             Count(s.garbageBytes, "garbage byte", "garbage bytes") + " in " + Count(s.garbageRuns, "run", "runs");
    if (s.format == CaptureFormat::Pcap || s.format == CaptureFormat::Pcapng) {
        r.Set(kPackets, s.packets);
        r.Set(kDatagrams, s.datagrams);
        r.Set(kSkippedPackets, s.skippedPackets);
        r.text += "; " + Count(s.packets, "packet", "packets") + ": " + Count(s.datagrams, "UDP datagram", "UDP datagrams") +
                  ", " + Count(s.skippedPackets, "other packet", "other packets") + " skipped";
    }
    if (s.interrupted) r.text += "; interrupted";
    Write(r);
}

Report::Record Report::NewRecord(const char* kind) const {
    Record r;
    r.withFields = style_ != ReportStyle::Text;
    r.Set(kFile, name_);
    r.Set(kRecord, std::string(kind));
    return r;
}

void Report::Write(const Record& r) {
    if (style_ == ReportStyle::Text) {
        write_(r.text + "\n");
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
