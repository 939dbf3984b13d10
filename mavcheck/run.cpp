#include "mavcheck/run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/descriptor.h"
#include "mavlink/crc_table.h"
#include "mavlink/dialect.h"

namespace mavcheck {
namespace {

using common::Error;
using common::Output;
using common::Quoted;

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void Stop(int signal) { gStopSignal = signal; }

// Interrupts a read that waits, rather than restarting it, so that the capture ends there.
void StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = Stop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

// Every problem said; false if any is an error.
bool Said(const mavlink::Problems& problems) {
    for (const mavlink::Problem& p : problems) Error(mavlink::DescribeProblem(p, Quoted));
    return !mavlink::HasErrors(problems);
}

}  // namespace

bool PrintCrcExtra(const Options& o, Output& out) {
    mavlink::MessageTable table;
    mavlink::Problems problems;
    std::vector<mavlink::MessageDefinition> definitions = mavlink::ReadDialect(o.inputs, table, problems);
    if (!Said(problems)) return false;
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const mavlink::MessageDefinition& d : definitions)
        out.Write(mavlink::FormatTableLine(mavlink::Summarise(d), o.verbose ? mavlink::ShownCrcExtraText(d) : "") + "\n");
    return true;
}

bool CheckCaptures(const Options& o, Output& out) {
    mavlink::MessageTable table;
    mavlink::Problems problems;
    mavlink::ReadDialect(o.dialects, table, problems);
    for (const std::string& file : o.crcTables) mavlink::ReadCrcTable(file, table, problems);
    if (!Said(problems)) return false;

    StopOnSignals();
    const bool status = o.verbosity == Verbosity::Status;
    const mavlink::ReportDetail detail = status                                ? mavlink::ReportDetail::Nothing
                                         : o.verbosity == Verbosity::Quiet ? mavlink::ReportDetail::Problems
                                                                           : mavlink::ReportDetail::Everything;
    if (o.report == mavlink::ReportStyle::Tsv && !status) out.Write(mavlink::Report::TsvHeader());
    mavlink::CheckOptions check;
    check.format = o.format;
    check.stop = &gStopSignal;
    check.beforeRead = [&out] { out.Flush(); };

    const mavlink::ReportWriter write = [&out](std::string_view line) { out.Write(line); };
    mavlink::Total total;
    bool ok = true;
    for (const std::string& name : o.inputs) {
        if (gStopSignal != 0) break;
        const std::string shown = Quoted(name);
        mavlink::Report report(o.report, detail, name, shown, write);
        const common::Descriptor capture =
            name == "-" ? common::Descriptor::StandardInput() : common::Descriptor::OpenForReading(name);
        if (!capture.ok()) {
            const char* reason = std::strerror(capture.error());
            // What came before the message is out before it, as where both go to one file.
            out.Flush();
            if (!status) Error(shown + ": " + reason);
            report.OnUnopened(reason);
            total.AddUnopened();
            ok = false;
            continue;
        }
        const mavlink::Summary summary = mavlink::CheckCapture(capture.get(), table, check, report);
        if (!summary.error.empty() && !status) {
            out.Flush();
            Error(shown + ": " + summary.error);
        }
        total.Add(summary);
        ok &= summary.intact() && (!o.strict || summary.spotless());
    }
    // Over several captures, what they hold together.
    if (o.inputs.size() > 1) mavlink::Report::WriteTotal(o.report, detail, total, write);
    if (gStopSignal != 0) {
        // Ended as the signal asked, once what was found is out.
        out.Flush();
        std::signal(gStopSignal, SIG_DFL);
        std::raise(gStopSignal);
    }
    return ok;
}

}  // namespace mavcheck
