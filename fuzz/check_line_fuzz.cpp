// Feeds arbitrary lines to the check-line parser, NUL bytes, tabs and CRs included: it must never
// crash; a line with a NUL is never accepted; whatever it accepts must come back unchanged when
// written out again in the untagged form and parsed once more, and keep its value in the tagged
// form. The parser's memory of a list's form is exercised by reading the input as a whole list.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/check_line.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckOne(std::string_view line, crc16sum::UntaggedForm& form) {
    const auto parsed = crc16sum::ParseCheckLine(line, form);
    if (!parsed) return;
    Require(line.find('\0') == std::string_view::npos);
    Require(!parsed->name.empty());
    for (const crc16sum::LineFormat format : {crc16sum::LineFormat::Untagged, crc16sum::LineFormat::Tagged}) {
        const crc16sum::CheckLineStyle style{format, parsed->binary ? crc16sum::NameMark::Binary : crc16sum::NameMark::Text,
                                             crc16sum::LineEnd::Newline};
        std::string written = crc16sum::FormatCheckLine(parsed->name, parsed->value, style);
        written.pop_back();  // its '\n'
        const auto again = crc16sum::ParseCheckLine(written);
        // A name that ends in ") = HHHH"-like text cannot always survive the tagged form; what
        // is accepted must at least keep its value.
        Require(again.has_value());
        Require(again->value == parsed->value);
        if (format == crc16sum::LineFormat::Untagged) {
            Require(again->name == parsed->name);
            Require(again->binary == parsed->binary);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    crc16sum::UntaggedForm alone = crc16sum::UntaggedForm::Undecided;
    CheckOne(input, alone);
    crc16sum::UntaggedForm list = crc16sum::UntaggedForm::Undecided;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        CheckOne(input.substr(start, end - start), list);
        start = end + 1;
    }
    return 0;
}
