#pragma once
// Reading a time value kept in node properties (for example a meeting's start and end).

#include <optional>
#include <string>

#include "tavo_core/instant.hpp"

namespace zarvo_graph {

// An RFC 3339 date-time, or decimal seconds since 1970-01-01 UTC; nothing for no text, blank
// text, a number that is not finite or a time outside the representable range.
std::optional<tavo_core::Instant> parse_suite_time(const std::optional<std::string>& text);

}  // namespace zarvo_graph
