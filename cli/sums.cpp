/*
 * Turns each input into its register and byte count, then either prints it or checks it as a
 * frame. CrcOf picks the source by the input's kind: hex text is streamed through HexTextCrc, a
 * string is computed directly from CrcInit, and a file goes to CrcOfFile. PrintValue then passes
 * the result to CheckFrame or prints one line through Output::Line. When an input fails, it
 * reports the failure on standard error and returns false.
 */
#include "cli/sums.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "checksum/hex_stream.h"
#include "checksum/number_text.h"
#include "cli/check_line.h"
#include "cli/file_crc.h"
#include "common/read.h"

namespace crc16sum {
namespace {

struct Crc {
    std::uint16_t reg;
    std::uint64_t size;
};

// Hex text from an argument, or from standard input for "-", streamed.
std::optional<Crc> CrcOfHexText(const std::string& text) {
    checksum::HexTextCrc hex;
    const bool fromStandardInput = text == "-";
    if (!fromStandardInput) {
        hex.Feed(text);
    } else {
        // Standard input is read in 64 KiB chunks, so the hex text is never held whole in memory.
        // A read error ends this input with a message naming "-".
        std::vector<char> chunk(std::size_t{64} << 10);
        for (;;) {
            const ssize_t got = common::ReadRetried(STDIN_FILENO, chunk.data(), chunk.size());
            if (got < 0) {
                Error("-: " + std::string(std::strerror(errno)));
                return std::nullopt;
            }
            // Reading stops at the end of input or as soon as Feed returns false. In either case,
            // Finish decides the result.
            if (got == 0 || !hex.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)))) break;
        }
    }
    if (const auto reg = hex.Finish()) return Crc{*reg, hex.size()};
    // Only hex text from standard input gets the "-: " prefix, because hex text given as an
    // argument has no name to show.
    Error((fromStandardInput ? "-: " : "") + HexRefusal(hex));
    return std::nullopt;
}

std::optional<Crc> CrcOfNamedFile(const std::string& name, const Options& o) {
    const FileCrc crc = CrcOfFile(name, kDefaultReadThreads);
    // The debug line is written before success is checked, so it also appears for a file that
    // fails.
    if (o.debug)
        Error(Quoted(name) + ": " + checksum::CrcEngineName(checksum::ActiveCrcEngine()) + " engine, " +
              Plural(crc.threads, "thread", "threads"));
    if (crc.ok()) return Crc{crc.reg, crc.size};
    Error(Quoted(name) + ": " + crc.ErrorText());
    return std::nullopt;
}

std::optional<Crc> CrcOf(const Input& input, const Options& o) {
    switch (input.kind) {
        case Input::Kind::HexText: return CrcOfHexText(input.text);
        case Input::Kind::String: return Crc{checksum::CrcUpdate(checksum::CrcInit, input.text), input.text.size()};
        case Input::Kind::File: break;
    }
    return CrcOfNamedFile(input.text, o);
}

// --frame: the input ends in its own check value, low byte first, so the register over the
// whole of it is zero.
bool CheckFrame(const std::string& name, const Crc& crc, Output& out) {
    // An input of 0 or 1 byte fails here without its register being looked at, because it cannot
    // hold a 2-byte check value.
    if (crc.size < 2) {
        Error(Quoted(name) + ": too short to be a frame (" + Plural(crc.size, "byte", "bytes") +
              "; a frame ends in its 2-byte check value)");
        WriteResult(out, name, "FAILED");
        return false;
    }
    const bool ok = crc.reg == 0x0000;
    WriteResult(out, name, ok ? "OK" : "FAILED");
    return ok;
}

}  // namespace

bool PrintValue(const Input& input, const Options& o, Output& out) {
    const auto crc = CrcOf(input, o);
    if (!crc) return false;
    if (o.mode == Mode::Frame) return CheckFrame(input.text, *crc, out);
    // Only files get a full check line with their name. Hex text and strings print the bare four
    // hex digits, ended by NUL when the style asks for it and by a newline otherwise.
    if (input.kind == Input::Kind::File)
        out.Line(FormatCheckLine(input.text, o.Shown(crc->reg), o.style));
    else
        out.Line(checksum::ToHex4(o.Shown(crc->reg)) + (o.style.end == LineEnd::Nul ? '\0' : '\n'));
    return true;
}

}  // namespace crc16sum
