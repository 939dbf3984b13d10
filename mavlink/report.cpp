#include "mavlink/report.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <variant>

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
    using Value = std::variant<std::monostate, std::uint64_t, std::string, bool>;
    std::string text;  // the line for people
    std::array<Value, kColumns> fields;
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
        if (garbage->packet != 0) r.fields[kPacket] = garbage->packet;
        r.fields[kOffset] = garbage->run.offset;
        r.fields[kBytes] = garbage->run.length;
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
    r.fields[kStatus] = std::string(StatusName(s.status));
    r.fields[kOffset] = s.offset;
    r.fields[kVersion] = std::uint64_t{h.version};
    r.text = name_ + ":" + std::to_string(s.offset) + ": ";
    if (e.packet != 0) {
        r.fields[kPacket] = e.packet;
        r.text += "packet " + std::to_string(e.packet) + ": ";
    }
    if (s.prefix) {
        // A .tlog time stamp's low two bits may hold the link it was received on.
        const std::uint64_t time = *s.prefix & ~std::uint64_t{3};
        r.fields[kTime] = IsoTime(time);
        r.fields[kLink] = *s.prefix & 3;
        r.text += IsoTime(time) + " link " + std::to_string(*s.prefix & 3) + ": ";
    }
    if (s.headerComplete) {
        r.fields[kMsgid] = std::uint64_t{h.messageId};
        if (s.message) {
            r.fields[kName] = s.message->name;
            r.fields[kCrcExtra] = std::uint64_t{s.message->crcExtra};
        }
        r.fields[kSeq] = std::uint64_t{h.sequence};
        r.fields[kSysid] = std::uint64_t{h.system};
        r.fields[kCompid] = std::uint64_t{h.component};
        r.fields[kLen] = std::uint64_t{h.length};
        r.fields[kIncompatFlags] = std::uint64_t{h.incompatFlags};
        r.fields[kCompatFlags] = std::uint64_t{h.compatFlags};
        r.fields[kSigned] = h.isSigned();
    }
    switch (s.status) {
        case FrameStatus::Ok: r.text += "OK: " + Describe(s); break;
        case FrameStatus::UnknownId: r.text += "unknown id: " + Describe(s); break;
        case FrameStatus::Truncated:
            r.fields[kNeeds] = std::uint64_t{s.needs};
            r.fields[kHas] = std::uint64_t{s.has};
            r.text += "truncated (needs " + std::to_string(s.needs) + ", has " + std::to_string(s.has) + "): " +
                      (s.headerComplete ? Describe(s) : "v" + std::to_string(h.version));
            break;
        case FrameStatus::BadCrc: {
            const std::uint16_t expected = CrcWithExtra(s.frame.partialCrc, s.message->crcExtra);
            r.fields[kExpectedCrc] = std::uint64_t{expected};
            r.fields[kCause] = std::string(CauseName(e.cause));
            if (e.findings.otherExtra) r.fields[kOtherCrcExtra] = std::uint64_t{*e.findings.otherExtra};
            if (e.findings.zerosPutBack != 0) r.fields[kZerosPutBack] = std::uint64_t{e.findings.zerosPutBack};
            r.text += "bad CRC: " + Describe(s) + ": wire " + Hex(s.frame.wireCrc, 4) + ", expected " + Hex(expected, 4) +
                      "; " + Why(e);
            break;
        }
    }
    if (s.status != FrameStatus::Truncated) r.fields[kWireCrc] = std::uint64_t{s.frame.wireCrc};
    if (s.status == FrameStatus::Ok) r.fields[kExpectedCrc] = std::uint64_t{s.frame.wireCrc};
    Write(r);
}

void Report::OnAgreement(const Agreement& a) {
    if (detail_ == ReportDetail::Nothing) return;
    Record r = NewRecord("note");
    r.fields[kMsgid] = std::uint64_t{a.id};
    r.fields[kOtherCrcExtra] = std::uint64_t{a.crcExtra};
    r.fields[kFrames] = a.frames;
    if (a.message) {
        r.fields[kName] = a.message->name;
        r.fields[kCrcExtra] = std::uint64_t{a.message->crcExtra};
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
    r.fields[kFormat] = std::string(CaptureFormatName(s.format));
    r.fields[kOk] = s.ok;
    r.fields[kOkV1] = s.okV1;
    r.fields[kOkV2] = s.okV2;
    r.fields[kOkSigned] = s.okSigned;
    r.fields[kBadCrc] = s.badCrc;
    r.fields[kUnknownId] = s.unknownId;
    r.fields[kTruncated] = s.truncated;
    r.fields[kGarbageBytes] = s.garbageBytes;
    r.fields[kGarbageRuns] = s.garbageRuns;
    r.fields[kInterrupted] = s.interrupted;
    if (!s.error.empty()) r.fields[kError] = s.error;
    r.text = name_ + ": " + Count(s.ok, "frame", "frames") + " OK (v1 " + std::to_string(s.okV1) + ", v2 " +
             std::to_string(s.okV2) + ", signed " + std::to_string(s.okSigned) + "), " + std::to_string(s.badCrc) +
             " bad CRC, " + std::to_string(s.unknownId) + " unknown id, " + std::to_string(s.truncated) + " truncated, " +
             Count(s.garbageBytes, "garbage byte", "garbage bytes") + " in " + Count(s.garbageRuns, "run", "runs");
    if (s.format == CaptureFormat::Pcap || s.format == CaptureFormat::Pcapng) {
        r.fields[kPackets] = s.packets;
        r.fields[kDatagrams] = s.datagrams;
        r.fields[kSkippedPackets] = s.skippedPackets;
        r.text += "; " + Count(s.packets, "packet", "packets") + ": " + Count(s.datagrams, "UDP datagram", "UDP datagrams") +
                  ", " + Count(s.skippedPackets, "other packet", "other packets") + " skipped";
    }
    if (s.interrupted) r.text += "; interrupted";
    Write(r);
}

Report::Record Report::NewRecord(const char* kind) const {
    Record r;
    r.fields[kFile] = name_;
    r.fields[kRecord] = std::string(kind);
    return r;
}

void Report::Write(const Record& r) {
    std::string line;
    switch (style_) {
        case ReportStyle::Text: line = r.text; break;
        case ReportStyle::Tsv:
            for (std::size_t i = 0; i < r.fields.size(); ++i) {
                if (i != 0) line += '\t';
                const auto& v = r.fields[i];
                if (const auto* n = std::get_if<std::uint64_t>(&v)) line += std::to_string(*n);
                else if (const auto* b = std::get_if<bool>(&v)) line += *b ? "true" : "false";
                else if (const auto* t = std::get_if<std::string>(&v))
                    for (const char c : *t) line += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
            }
            break;
        case ReportStyle::Json:
            line = "{";
            for (std::size_t i = 0; i < r.fields.size(); ++i) {
                line += (i == 0 ? "\"" : ",\"") + std::string(kColumnNames[i]) + "\":";
                const auto& v = r.fields[i];
                if (const auto* n = std::get_if<std::uint64_t>(&v)) {
                    line += std::to_string(*n);
                } else if (const auto* b = std::get_if<bool>(&v)) {
                    line += *b ? "true" : "false";
                } else if (const auto* t = std::get_if<std::string>(&v)) {
                    line += '"';
                    for (const char c : *t) {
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
                } else {
                    line += "null";
                }
            }
            line += "}";
            break;
    }
    line += '\n';
    write_(line);
}

}  // namespace mavlink
