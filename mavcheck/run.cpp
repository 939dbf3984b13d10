/*
 * Runs mavcheck's two modes. PrintCrcExtra reads the named definition files and prints one table
 * line per message, in id order. CheckCaptures loads the dialects and CRC tables into one
 * MessageTable, then checks each input in turn: a live UDP or TCP address, standard input for "-",
 * or a file. Each input's Summary is added to a Total and judged by Passes. The stop flag is
 * shared by the signal handler, every check's CheckOptions and the input loop, so a signal ends
 * the current capture, skips the rest and is finally raised again.
 */
#include "mavcheck/run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/descriptor.h"
#include "mavlink/crc_table.h"
#include "mavlink/dialect.h"
#include "mavlink/live.h"

namespace mavcheck {
namespace {

using common::Error;
using common::Output;
using common::Quoted;

// Zero until a signal is caught, then that signal's number; checks read it through
// CheckOptions::stop.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void Stop(int signal) { gStopSignal = signal; }

// Interrupts a read that waits, rather than restarting it, so that the capture ends there.
void StopOnSignals() {
    // Zero-initialised, so sa_flags lacks SA_RESTART and a waiting read fails with EINTR.
    struct sigaction action {};
    action.sa_handler = Stop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

// Whether a capture's check passes: intact, and within what --strict and --max-loss allow.
bool Passes(const Options& o, const mavlink::Summary& s) {
    if (!s.intact()) return false;
    // A summary without link stats counts as no loss.
    const mavlink::SequenceCount loss = s.link ? s.link->Total() : mavlink::SequenceCount{};
    // Under --strict, an unknown id, garbage, nothing checked, a lost frame or a replayed
    // signature each fail the capture.
    if (o.strict && (!s.spotless() || loss.lost != 0 || s.replays != 0)) return false;
    // With --max-loss 2, a loss of 2.5 percent fails, while exactly 2 passes.
    return !(o.maxLoss && loss.LossPercent() > *o.maxLoss);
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
    // Being stable, the sort keeps command-line order among definitions that share an id.
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const mavlink::MessageDefinition& d : definitions)
        out.Write(mavlink::FormatTableLine(mavlink::Summarise(d), o.verbose ? mavlink::ShownCrcExtraText(d) : "") + "\n");
    return true;
}

bool CheckCaptures(const Options& o, Output& out) {
    mavlink::MessageTable table;
    mavlink::Problems problems;
    // Problems from dialects and CRC tables are gathered, then said together; only an error stops
    // the run.
    mavlink::ReadDialect(o.dialects, table, problems);
    for (const std::string& file : o.crcTables) mavlink::ReadCrcTable(file, table, problems);
    if (!Said(problems)) return false;

    StopOnSignals();
    const bool status = o.verbosity == Verbosity::Status;
    // In status mode nothing is reported per capture, and say prints nothing either.
    const mavlink::ReportDetail detail = status                                  ? mavlink::ReportDetail::Nothing
                                         : o.verbosity == Verbosity::Quiet   ? mavlink::ReportDetail::Problems
                                         : o.verbosity == Verbosity::Summary ? mavlink::ReportDetail::Summaries
                                                                             : mavlink::ReportDetail::Everything;
    // The TSV header is written once, above every capture's lines.
    if (o.report == mavlink::ReportStyle::Tsv && !status) out.Write(mavlink::Report::TsvHeader());
    mavlink::CheckOptions check;
    check.format = o.format;
    check.stop = &gStopSignal;
    // Anything already printed is flushed before a read that may wait.
    check.beforeRead = [&out] { out.Flush(); };
    check.key = o.key ? &*o.key : nullptr;
    check.udpStream = o.udpStream;
    check.duration = o.duration;
    check.interval = o.interval;

    const mavlink::ReportWriter write = [&out](std::string_view line) { out.Write(line); };
    // A message about a capture, after what was printed before it.
    const auto say = [&](const std::string& message) {
        out.Flush();
        if (!status) Error(message);
    };
    mavlink::Total total;
    bool ok = true;
    for (const std::string& name : o.inputs) {
        // A signal caught during the previous capture skips every remaining input.
        if (gStopSignal != 0) break;
        const std::string shown = Quoted(name);
        mavlink::Report report(o.report, detail, name, shown, write);
        // Set again on each pass, because it refers to this pass's report.
        check.onInterval = [&](const mavlink::Summary& so) {
            report.OnInterim(so);
            out.Flush();
        };
        const auto live = mavlink::ParseLiveAddress(name);
        mavlink::Opened opened;
        if (live) {
            const auto& address = std::get<mavlink::LiveAddress>(*live);
            opened = address.transport == mavlink::Transport::Udp ? mavlink::ListenUdp(address)
                                                                  : mavlink::ConnectTcp(address, &gStopSignal);
        } else if (name == "-") {
            opened.descriptor = common::Descriptor::StandardInput();
        } else {
            opened = mavlink::OpenCaptureFile(name, o.baud);
        }
        // A TCP connect cut short by the signal ends the loop without reporting the input as
        // unopened.
        if (opened.interrupted) break;
        if (!opened.descriptor) {
            say(shown + ": " + opened.error);
            report.OnUnopened(opened.error);
            // An unopened input is counted and fails the run, but the remaining inputs are still
            // checked.
            total.AddUnopened();
            ok = false;
            continue;
        }
        const bool udp = live && std::get<mavlink::LiveAddress>(*live).transport == mavlink::Transport::Udp;
        if (udp) say(shown + ": listening on " + opened.local);
        const int fd = opened.descriptor->get();
        // Only a UDP listener is read datagram by datagram; TCP, devices, files and standard input
        // are read as streams.
        const mavlink::Summary summary =
            udp ? mavlink::CheckDatagrams(fd, table, check, report) : mavlink::CheckCapture(fd, table, check, report);
        if (!summary.error.empty()) say(shown + ": " + summary.error);
        total.Add(summary);
        ok &= Passes(o, summary);
    }
    // Over several captures, what they hold together.
    if (o.inputs.size() > 1) mavlink::Report::WriteTotal(o.report, detail, total, write);
    if (gStopSignal != 0) {
        // Ended as the signal asked, once what was found is out.
        out.Flush();
        // The default action is restored so that raising the signal ends the process by that
        // signal, as its parent sees it.
        std::signal(gStopSignal, SIG_DFL);
        std::raise(gStopSignal);
    }
    return ok;
}

}  // namespace mavcheck
