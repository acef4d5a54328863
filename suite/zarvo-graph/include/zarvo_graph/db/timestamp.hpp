#pragma once
// Date-times in the suite store: written as UTC text "%Y-%m-%d %H:%M:%S%.3f" (rounded to the
// millisecond), read leniently from the integer, real and text forms other writers leave.

#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph::db {

// Rounds half up to a whole millisecond, then formats, for example 2026-01-15 09:30:00.125.
std::string format_timestamp(const tavo_core::Instant& instant);
// The instant rounded half up to a whole millisecond; unchanged when that is not representable.
tavo_core::Instant to_suite_millis(const tavo_core::Instant& instant);

// The text forms "%Y-%m-%d %H:%M:%S%.f", "%Y-%m-%d %H:%M:%S", their "T" variants and RFC 3339
// with an offset; white space around the text is ignored.
std::optional<tavo_core::Instant> parse_timestamp_text(std::string_view text);
// RFC 3339: date, "T", "t" or a space, time with an optional fraction, then "Z", "z" or
// +hh:mm / -hh:mm; converted to UTC. No surrounding white space.
std::optional<tavo_core::Instant> parse_rfc3339(std::string_view text);
// One stored value: INTEGER and REAL as Unix seconds, TEXT in the forms above or as
// "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M" or "%Y-%m-%d"; NULL, BLOB and anything else give nothing.
std::optional<tavo_core::Instant> timestamp_from_value(const sqlite::Statement& row, int column);

// The named column of the current row as an instant; "column <name> is not a date" when it
// cannot be read as one, a database error for a name the row does not have.
sqlite::Result<tavo_core::Instant> timestamp_column(const sqlite::Statement& row, std::string_view name);
// As timestamp_column, but a value that is no date-time gives nothing.
sqlite::Result<std::optional<tavo_core::Instant>> optional_timestamp_column(const sqlite::Statement& row,
                                                                            std::string_view name);

}  // namespace zarvo_graph::db
