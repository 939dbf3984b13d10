// What reading message definitions found wrong: an error makes the definitions unusable, a
// warning does not. Each has a place; names in it are quoted by the caller's own rules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mavlink/message_table.h"

namespace mavlink {

struct Problem {
    enum class Severity { Error, Warning };
    Severity severity = Severity::Error;
    Place where;
    std::string what;
    std::optional<Place> other;  // a second place the message names, written after `what`
    std::string after;           // text after the second place
};

using Problems = std::vector<Problem>;

// The error for `added`, which disagrees with `earlier`: at the place of the one, naming the
// other's file and line.
Problem ConflictProblem(const MessageInfo& added, const MessageInfo& earlier);

bool HasErrors(const Problems& problems) noexcept;

// "NAME:LINE:COLUMN" (or "NAME:LINE", or "NAME" alone), NAME as `quote` writes it.
std::string FormatPlace(const Place& place, const std::function<std::string(std::string_view)>& quote);

// "NAME:LINE:COLUMN: [warning: ]what [OTHER]after".
std::string DescribeProblem(const Problem& problem, const std::function<std::string(std::string_view)>& quote);

}  // namespace mavlink
