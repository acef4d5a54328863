#pragma once
// Strict readers of one result column: each accepts only the storage classes its kind allows
// and reports anything else as SQLite's type-mismatch error, which fails the whole query.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::columns {

namespace sqlite = zarvo_graph::sqlite;

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

sqlite::SqliteError type_error(const sqlite::Statement& row, int column);
sqlite::SqliteError range_error(const sqlite::Statement& row, int column, std::int64_t value);

// A required text: NULL and non-text values fail, and so does text that is not UTF-8.
sqlite::Result<std::string> text(const sqlite::Statement& row, int column);
// NULL reads as absent.
sqlite::Result<std::optional<std::string>> optional_text(const sqlite::Statement& row, int column);
// optional_text read in place, with the same checks: the view lasts until the row's next step.
sqlite::Result<std::optional<std::string_view>> optional_text_view(const sqlite::Statement& row, int column);
// INTEGER only: 0 is false, anything else true.
sqlite::Result<bool> boolean(const sqlite::Statement& row, int column);
sqlite::Result<std::int64_t> int64(const sqlite::Statement& row, int column);
// INTEGER inside the signed 32-bit range.
sqlite::Result<std::int32_t> int32(const sqlite::Statement& row, int column);
sqlite::Result<std::optional<std::int32_t>> optional_int32(const sqlite::Statement& row, int column);
// REAL or INTEGER.
sqlite::Result<double> real(const sqlite::Statement& row, int column);
sqlite::Result<std::optional<double>> optional_real(const sqlite::Statement& row, int column);

}  // namespace tavo_storage::columns
