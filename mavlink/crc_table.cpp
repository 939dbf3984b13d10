// The table read line by line from a file of bounded size: five or six tab-separated fields,
// each number within its range and the name an identifier, or an error at the line.
#include "mavlink/crc_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common/read.h"
#include "mavlink/definition_tokens.h"

namespace mavlink {
namespace {

// Far beyond any real table (16 million ids of about 40 bytes would be larger; no dialect
// comes near).
constexpr std::size_t kMaxTableSize = std::size_t{64} << 20;

// Every tab starts a new field and empty fields are kept, so "1\t\tX" gives three fields with an
// empty middle one, and a trailing tab gives an empty last field that the field count and the
// checks below then see.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// The whole file, up to the bound; an errno value on failure (EFBIG past the bound).
int ReadWhole(const std::string& path, std::string& content) {
    // The descriptor is closed on every return path. `content` is appended to rather than cleared,
    // so the caller passes it empty.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = common::ReadRetried(fd, chunk, sizeof chunk);
        // The bound is checked before appending, so `content` never grows past kMaxTableSize. A
        // file of exactly the bound is still read in full, because its next read returns 0.
        if (got <= 0 || content.size() + static_cast<std::size_t>(got) > kMaxTableSize) {
            // A read of 0 bytes is the end of the file, so it returns 0 for success. A negative
            // read passes on errno, and a chunk that would cross the bound gives EFBIG.
            const int error = got < 0 ? errno : got == 0 ? 0 : EFBIG;
            close(fd);
            return error;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace

// The fields come in the order ReadCrcTable expects, with the numbers written in decimal. When
// `text` holds no tab, the line reads back as six fields.
std::string FormatTableLine(const MessageInfo& info, std::string_view text) {
    std::string line = std::to_string(info.id) + "\t" + info.name + "\t" + std::to_string(info.crcExtra) + "\t" +
                       std::to_string(info.minLength) + "\t" + std::to_string(info.maxLength);
    if (!text.empty()) {
        line += '\t';
        line += text;
    }
    return line;
}

void ReadCrcTable(const std::string& path, MessageTable& table, Problems& problems) {
    std::string content;
    if (const int error = ReadWhole(path, content)) {
        Problem problem;
        problem.where.file = path;
        // kMaxTableSize >> 20 gives the bound in MiB, 64, for the message.
        problem.what = error == EFBIG ? "larger than " + std::to_string(kMaxTableSize >> 20) + " MiB: not a CRC_EXTRA table"
                                      : std::strerror(error);
        problems.push_back(std::move(problem));
        return;
    }
    unsigned lineNumber = 0;
    // A last line without '\n' is still read, because `end` is clamped to the content's size.
    // `start` then passes the size and ends the loop. An empty file yields no lines and no
    // problems.
    for (std::size_t start = 0; start < content.size();) {
        const std::size_t end = std::min(content.find('\n', start), content.size());
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        // Skipped lines are counted too, so each problem carries the line's number in the file.
        ++lineNumber;
        // Lines ending in "\r\n" are accepted by dropping one trailing '\r'.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        const Place here{path, lineNumber, 0};
        const auto fields = SplitTabs(line);
        const auto error = [&](std::string what) {
            problems.push_back({Problem::Severity::Error, here, std::move(what), {}, {}});
        };
        // A sixth field, the text, is allowed but neither checked nor used.
        if (fields.size() != 5 && fields.size() != 6) {
            error("expected msgid, name, crc_extra, min_len and max_len separated by tabs");
            continue;
        }
        // All four numbers are parsed first. The checks below then report only the first thing
        // wrong with a line, in the order id, name, crc_extra, lengths.
        const auto id = ParseDecimal(fields[0], kMaxMessageId);
        const auto extra = ParseDecimal(fields[2], 255);
        const auto minLength = ParseDecimal(fields[3], kMaxPayload);
        const auto maxLength = ParseDecimal(fields[4], kMaxPayload);
        if (!id) error("msgid is not a number from 0 to " + std::to_string(kMaxMessageId));
        else if (!IsIdentifier(fields[1])) error("the name is not a name of letters, digits and '_'");
        else if (!extra) error("crc_extra is not a number from 0 to 255");
        else if (!minLength || !maxLength || *minLength > *maxLength)
            error("min_len and max_len are not lengths from 0 to 255, the first no larger than the second");
        else {
            const MessageInfo info{static_cast<std::uint32_t>(*id), std::string(fields[1]), static_cast<std::uint8_t>(*extra),
                                   static_cast<std::uint8_t>(*minLength), static_cast<std::uint8_t>(*maxLength), here};
            // A message that conflicts with one already in the table becomes a problem built with
            // the earlier message. Messages that agree with a known one, or that are new, add no
            // problem.
            if (const auto conflict = table.Add(info)) problems.push_back(ConflictProblem(info, *conflict->earlier));
        }
    }
}

}  // namespace mavlink
