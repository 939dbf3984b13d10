// Reading a list line by line in bounded memory, from a file and from a pipe that delivers it in
// pieces.
#include "cli/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using crc16sum::LineReader;

// 64 KiB, 65536 bytes: the longest line accepted. The cases show a line of exactly this length is
// returned, while one byte more ends the reading with TooLong.
constexpr std::size_t kBound = std::size_t{64} << 10;

struct Read {
    std::vector<std::string> lines;
    LineReader::Status end = LineReader::Status::End;  // what ended the reading
};

// Calls Next until it reports anything but Line. The lines gathered before that are kept, so a
// TooLong case still yields the lines before the long one.
Read ReadAll(int fd) {
    LineReader reader(fd, kBound);
    Read read;
    std::string line;
    for (;;) {
        const LineReader::Status status = reader.Next(line);
        if (status != LineReader::Status::Line) {
            read.end = status;
            return read;
        }
        read.lines.push_back(line);
    }
}

// EXPECT rather than ASSERT, since gtest's ASSERT can only return from a function returning void.
Read FromFile(const std::string& text) {
    std::string pattern = (fs::temp_directory_path() / "line_reader_test_XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    EXPECT_GE(fd, 0);
    // The temporary stream is destroyed at the end of this statement, flushing and closing it. It
    // wrote through its own descriptor, so fd's offset is still 0 when ReadAll starts.
    std::ofstream(pattern, std::ios::binary) << text;
    const Read read = ReadAll(fd);
    close(fd);
    fs::remove(pattern);
    return read;
}

// Through a pipe, written in pieces of `piece` bytes, each write on its own.
Read FromPipe(const std::string& text, std::size_t piece) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    // A pipe holds only a limited number of bytes, so the writes run on their own thread while
    // ReadAll reads. Closing the write end at the end is what lets the reader see End.
    std::thread writer([&] {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::size_t n = std::min(piece, text.size() - at);
            if (write(ends[1], text.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        close(ends[1]);
    });
    const Read read = ReadAll(ends[0]);
    close(ends[0]);
    writer.join();
    return read;
}

struct LineCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    LineReader::Status end;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, FromAFileAndFromAPipeInPieces) {
    const LineCase& c = GetParam();
    const Read file = FromFile(c.text);
    EXPECT_EQ(file.lines, c.lines);
    EXPECT_EQ(file.end, c.end);
    // Neither piece size divides the 65536-byte bound, so line ends and the bound fall inside a
    // piece rather than at its edge.
    for (std::size_t piece : {std::size_t{1000}, std::size_t{4093}}) {
        const Read pipe = FromPipe(c.text, piece);
        EXPECT_EQ(pipe.lines, c.lines) << "pieces of " << piece;
        EXPECT_EQ(pipe.end, c.end) << "pieces of " << piece;
    }
}

const std::string kAtBound(kBound, 'a');
const std::string kOverBound(kBound + 1, 'b');

// Many lines of many lengths, more than one read holds: lines cross the reads' boundaries.
std::vector<std::string> ManyLines() {
    std::vector<std::string> lines;
    // Lengths cycle through 0 to 156 over 3000 lines, about 79 bytes each with the line feed,
    // roughly 237,000 bytes in all: more than one read holds.
    for (std::size_t i = 0; i < 3000; ++i) lines.push_back(std::string(i % 157, static_cast<char>('a' + i % 26)));
    return lines;
}
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    // Every line, the last included, ends with a line feed.
    for (const auto& line : lines) text += line + "\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    LineReader, Lines,
    ::testing::Values(
        LineCase{"line_at_the_bound", kAtBound + "\nx\n", {kAtBound, "x"}, LineReader::Status::End},
        LineCase{"line_one_over_the_bound", "x\n" + kOverBound + "\ny\n", {"x"}, LineReader::Status::TooLong},
        LineCase{"last_line_at_the_bound_without_line_feed", "x\n" + kAtBound, {"x", kAtBound}, LineReader::Status::End},
        LineCase{"last_line_over_the_bound_without_line_feed", kOverBound, {}, LineReader::Status::TooLong},
        LineCase{"last_line_without_line_feed", "916F  a\n916F  b", {"916F  a", "916F  b"}, LineReader::Status::End},
        LineCase{"empty_lines_kept", "\n\nx\n", {"", "", "x"}, LineReader::Status::End},
        LineCase{"nothing", "", {}, LineReader::Status::End},
        LineCase{"lines_across_reads", Joined(ManyLines()), ManyLines(), LineReader::Status::End}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
