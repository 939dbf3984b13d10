/*
 * Verifies a list of check lines in the manner of sha256sum: each line is read and parsed, and its
 * file's CRC is compared with the listed value, while outcomes are counted for the closing
 * warnings and the result. The verbosity settings only choose what is written; the returned result
 * depends on the counts, o.strict and o.ignoreMissing.
 */
#include "cli/check.h"

#include <cerrno>
#include <cstring>

#include "checksum/crc.h"
#include "cli/check_line.h"
#include "cli/file_crc.h"
#include "cli/line_reader.h"
#include "common/descriptor.h"

namespace crc16sum {

using common::Descriptor;

namespace {

// A check line holds a name (at most PATH_MAX bytes, twice that escaped) and a few characters
// more; a longer line is not a check line, and is not gathered without end.
constexpr std::size_t kMaxCheckLine = std::size_t{64} << 10;

}  // namespace

bool CheckList(const std::string& listName, const Options& o, Output& out) {
    const bool fromStandardInput = listName == "-";
    // As sha256sum names it in messages.
    const std::string quotedList = fromStandardInput ? Quoted("standard input") : Quoted(listName);
    const Descriptor list = fromStandardInput ? Descriptor::StandardInput() : Descriptor::OpenForReading(listName);
    if (!list.ok()) {
        Error(quotedList + ": " + std::strerror(list.error()));
        return false;
    }
    const bool quiet = o.verbosity == Verbosity::Quiet;
    const bool status = o.verbosity == Verbosity::Status;
    const bool warn = o.verbosity == Verbosity::Warn;

    LineReader lines(list.get(), kMaxCheckLine);
    // form is one variable for the whole list, given to every ParseCheckLine call in turn.
    UntaggedForm form = UntaggedForm::Undecided;
    std::size_t wellFormed = 0, malformed = 0, unreadable = 0, mismatched = 0, matched = 0, inOtherOrder = 0;
    std::size_t lineNumber = 0;
    std::string line;
    bool listFailed = false;
    for (;;) {
        const auto got = lines.Next(line);
        if (got == LineReader::Status::End) break;
        if (got == LineReader::Status::Error) {
            Error(quotedList + ": " + std::strerror(lines.error()));
            listFailed = true;
            break;
        }
        ++lineNumber;
        // A line that is too long ends the whole list as failed, not just that line.
        if (got == LineReader::Status::TooLong) {
            Error(quotedList + ": " + std::to_string(lineNumber) + ": line too long (over " +
                  std::to_string(kMaxCheckLine) + " bytes)");
            listFailed = true;
            break;
        }
        // Skipped lines count neither as well-formed nor as malformed.
        if (IsSkippedLine(line)) continue;

        auto entry = ParseCheckLine(line, form);
        // "-" in a list read from standard input cannot mean standard input a second time.
        if (entry && fromStandardInput && entry->name == "-") entry.reset();
        if (!entry) {
            ++malformed;
            if (warn)
                Error(quotedList + ": " + std::to_string(lineNumber) + ": improperly formatted " +
                      std::string(kAlgorithmTag) + " checksum line");
            continue;
        }
        ++wellFormed;

        const FileCrc crc = CrcOfFile(entry->name, kDefaultReadThreads);
        if (!crc.ok()) {
            // With ignoreMissing, a missing file is passed over entirely: it is neither unreadable
            // nor matched, and nothing is written for it.
            if (o.ignoreMissing && crc.error == ENOENT) continue;
            ++unreadable;
            if (!status) {
                Error(Quoted(entry->name) + ": " + crc.ErrorText());
                WriteResult(out, entry->name, "FAILED open or read");
            }
            continue;
        }
        const bool ok = o.Shown(crc.reg) == entry->value;
        ++(ok ? matched : mismatched);
        // Written with -r and checked without, or the other way round: the tag is the same.
        const std::uint16_t otherOrder = o.registerOrder ? checksum::RegisterToCheckValue(crc.reg) : crc.reg;
        if (!ok && otherOrder == entry->value) ++inOtherOrder;
        // Status writes nothing here, and quiet writes only failures.
        if (!status && (!ok || !quiet)) {
            WriteResult(out, entry->name, ok ? "OK" : "FAILED");
        }
    }
    // A list that failed to read has already been reported, so only a fully read list with no
    // valid line gets this message.
    if (!listFailed && wellFormed == 0) {
        Error(quotedList + ": no properly formatted checksum lines found");
        return false;
    }
    if (!status) {
        if (malformed) Error("WARNING: " + Plural(malformed, "line is", "lines are") + " improperly formatted");
        if (unreadable) Error("WARNING: " + Plural(unreadable, "listed file", "listed files") + " could not be read");
        if (mismatched) Error("WARNING: " + Plural(mismatched, "computed checksum", "computed checksums") + " did NOT match");
        if (inOtherOrder)
            Error(quotedList + (o.registerOrder ? ": the list may hold check values, not registers: try without -r"
                                                : ": the list may hold registers: try -r"));
    }
    // Malformed lines fail the check only with strict, while unreadable or mismatched files and a
    // failed list always fail it.
    bool ok = !listFailed && unreadable == 0 && mismatched == 0 && !(o.strict && malformed);
    // As sha256sum: no file was verified unless one matched.
    if (o.ignoreMissing && matched == 0 && !listFailed) {
        if (!status) Error(quotedList + ": no file was verified");
        ok = false;
    }
    return ok;
}

}  // namespace crc16sum
