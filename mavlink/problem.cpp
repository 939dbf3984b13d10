// Problems written as "FILE:LINE:COLUMN: what", each name quoted by the caller's rules.
#include "mavlink/problem.h"

#include <algorithm>

namespace mavlink {

// The second place is given column 0, so FormatPlace writes only the earlier definition's file and
// line after " defined at".
Problem ConflictProblem(const MessageInfo& added, const MessageInfo& earlier) {
    return {Problem::Severity::Error, added.where, DescribeMessage(added) + " conflicts with " + DescribeMessage(earlier) + " defined at",
            Place{earlier.where.file, earlier.where.line, 0}, {}};
}

bool HasErrors(const Problems& problems) noexcept {
    return std::any_of(problems.begin(), problems.end(),
                       [](const Problem& p) { return p.severity == Problem::Severity::Error; });
}

std::string FormatPlace(const Place& place, const std::function<std::string(std::string_view)>& quote) {
    std::string text = quote(place.file);
    for (const unsigned number : {place.line, place.line != 0 ? place.column : 0U})
        if (number != 0) {
            text += ':';
            text += std::to_string(number);
        }
    return text;
}

// The second place is optional, and `after` is appended whether or not it is present. A warning
// gets its "warning: " marker between the place and the text.
std::string DescribeProblem(const Problem& problem, const std::function<std::string(std::string_view)>& quote) {
    std::string text = FormatPlace(problem.where, quote) + ": ";
    if (problem.severity == Problem::Severity::Warning) text += "warning: ";
    text += problem.what;
    if (problem.other) {
        text += ' ';
        text += FormatPlace(*problem.other, quote);
    }
    return text + problem.after;
}

}  // namespace mavlink
