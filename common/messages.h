// Where text leaves a program of ours: results on standard output, messages on standard error,
// each message starting with the program's name. Every name and text that either shows goes
// through here, written the way coreutils writes it, so that no name can forge a result line
// or reach the terminal as a control sequence in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The name that messages start with; set once, as the program starts.
void SetProgramName(std::string_view name);
std::string_view ProgramName();

// A name or text inside a message, quoted as coreutils quotes file names ("'a b'", "'a'$'\n''b'",
// a plain name as it stands).
std::string Quoted(std::string_view name);
// The same, but always in quotes, as GNU tools show an option's argument: 'avx9000', ''.
std::string QuotedAlways(std::string_view text);

// "PROGRAM: MESSAGE" on standard error.
void Error(std::string_view message);
// A further line of a message, on standard error without the program's name.
void MessageLine(std::string_view line);
// A command line that cannot be run: the message, then where to find help. Returns the exit
// status, 1.
int UsageError(std::string_view message);
// Where to find help, after getopt_long has said what was wrong. Returns the exit status, 1.
int TryHelp();
// An option's argument that is not one of a list, refused as GNU tools refuse it. Returns the
// exit status, 1.
int InvalidArgument(std::string_view option, std::string_view value, const std::vector<std::string_view>& valid);

// "N thing" or "N things".
std::string Plural(std::size_t n, std::string_view one, std::string_view many);

// "PROGRAM (crc16calc) VERSION", the copyright and the licence: what --version prints.
std::string VersionText();

// Standard output. A failed write is reported once, when the output is closed, with the reason
// that the first failure gave.
class Output {
public:
    void Write(std::string_view text);
    // One line (with its end, '\n' or NUL), sent at once with one write(2), after whatever Write
    // left buffered: so it reaches the output whole, and lines of several programs writing to one
    // file or pipe at once never mix (`xargs -P4 crc16sum > SUMS`), as sha256sum's do not. A
    // write that the system cuts short (a full disk, a signal) goes on with the rest.
    void Line(std::string_view line);
    // Sends what is buffered now, so that a reader of a pipe sees each result as it is done.
    void Flush();
    // Flushes; false, with the error reported, if anything written was lost.
    bool Close();

private:
    void Remember();
    int error_ = 0;
};

// Text printed and then the end of the run: 0, or 1 when it could not be written (--help,
// --version).
int PrintAndExit(std::string_view text);

}  // namespace common
