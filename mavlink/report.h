// A check's results written out: as lines for people,
//   NAME:OFFSET: [packet N: ][TIME link L: ]what[; why]
// (the offset of the start byte, in the file or, for pcap and pcapng, in the packet), the
// agreements, then a summary per file; or as one record per line for scripts, tab-separated
// under a header line or as JSON objects, with every field.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "mavlink/capture.h"

namespace mavlink {

enum class ReportStyle { Text, Tsv, Json };
enum class ReportDetail { Everything, Problems, Nothing };

class Report final : public CaptureListener {
public:
    // `name` is the capture's name as it is to be shown; `write` takes each line, line break included.
    Report(ReportStyle style, ReportDetail detail, std::string name, std::function<void(std::string_view)> write);

    void OnEvent(const Event& event) override;
    void OnAgreement(const Agreement& agreement) override;
    void OnSummary(const Summary& summary) override;
    bool WantsGoodFrames() const override { return detail_ == ReportDetail::Everything; }

    // The column names, tab-separated, with a line break: the first line of a TSV report.
    static std::string TsvHeader();

private:
    struct Record;
    // A record of this kind ("frame", "garbage", "note", "summary") of this capture.
    Record NewRecord(const char* kind) const;
    void Write(Record& record);

    ReportStyle style_;
    ReportDetail detail_;
    std::string name_;
    std::function<void(std::string_view)> write_;
};

// "2024-05-01T12:00:00.123456Z" for microseconds since 1970.
std::string IsoTime(std::uint64_t microseconds);

}  // namespace mavlink
