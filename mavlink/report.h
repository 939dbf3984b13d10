// A check's results written out: as lines for people,
//   NAME:OFFSET: [packet N: ][TIME link L: ]what[; why]
// (the offset of the start byte, in the file or, for pcap and pcapng, in the packet), the
// agreements, then a summary per capture and, over several, a total; or as one record per line
// for scripts, tab-separated under a header line or as JSON objects, with every field that
// applies. People see names quoted as the shell would take them; scripts get them as they are,
// escaped only as each format needs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "mavlink/capture.h"

namespace mavlink {

enum class ReportStyle { Text, Tsv, Json };
// Everything; problems (bad frames, garbage, holes, bad or replayed signatures) and summaries;
// summaries alone; nothing.
enum class ReportDetail { Everything, Problems, Summaries, Nothing };

// Where each line goes, line break included.
using ReportWriter = std::function<void(std::string_view)>;

// The summaries of several captures added up.
struct Total {
    std::uint64_t captures = 0;    // with a summary, unreadable ones included
    std::uint64_t unreadable = 0;  // not opened, or not read to their end
    bool packets = false;          // a pcap or pcapng among them
    Summary sum;                   // the counts added up, the link's too; interrupted if one was

    Total() { sum.link = std::make_shared<LinkStats>(); }
    void Add(const Summary& summary);
    void AddUnopened();
};

class Report final : public CaptureListener {
public:
    // `name` is the capture's name as it is, for scripts; `shown` as text lines show it.
    Report(ReportStyle style, ReportDetail detail, std::string_view name, std::string shown, ReportWriter write);

    void OnEvent(const Event& event) override;
    void OnAgreement(const Agreement& agreement) override;
    void OnSummary(const Summary& summary) override;
    // The summary so far of a capture still being read.
    void OnInterim(const Summary& summary);
    bool WantsGoodFrames() const override { return detail_ == ReportDetail::Everything; }
    // The summary of a capture that could not be opened: why.
    void OnUnopened(std::string_view reason);

    // The column names, tab-separated, with a line break: the first line of a TSV report.
    static std::string TsvHeader();
    // The total over several captures, in `style`.
    static void WriteTotal(ReportStyle style, ReportDetail detail, const Total& total, ReportWriter write);

    ~Report() override;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

private:
    struct Record;

    // A report of no capture: the total's.
    Report(ReportStyle style, ReportDetail detail, ReportWriter write);

    // A record of this kind ("frame", "garbage", "note", "summary", "total"), emptied, with the
    // capture's name when it has one; its text line, if any, is begun in line_.
    Record& NewRecord(std::string_view kind);
    // Writes the record: the text line begun in line_, or the record's fields.
    void Write();
    void WriteSummaryCounts(const Summary& s, bool packets);
    // The link's summaries: time range, systems, messages, flows, signing links.
    void WriteLink(const Summary& s, std::string_view kind);
    void WriteSummary(const Summary& s, std::string_view kind);

    ReportStyle style_;
    ReportDetail detail_;
    bool hasName_;          // false for the total
    std::string shown_;     // the name as text lines show it
    std::string escaped_;   // the name as TSV or JSON writes it
    ReportWriter write_;
    std::string line_;      // the line being written, kept for its capacity
    std::string kind_;      // the kind of the link's record being written
    std::unique_ptr<Record> record_;
};

// "2024-05-01T12:00:00.123456Z" for microseconds since 1970.
std::string IsoTime(std::uint64_t microseconds);

// The bytes as a JSON string's content: '"', '\\' and control characters escaped, valid UTF-8
// as it is, and each byte that is not part of valid UTF-8 as \uDCXX (U+DC80..U+DCFF for bytes
// 0x80..0xFF, as Python's "surrogateescape" reads them back).
void AppendJsonEscaped(std::string& out, std::string_view bytes);
// A TSV cell's content: backslash, tab, line feed and carriage return written as \\, \t, \n and
// \r (the escapes of coreutils' check lines, and tab); every other byte as it is.
void AppendTsvEscaped(std::string& out, std::string_view bytes);

}  // namespace mavlink
