#include "columns.hpp"

#include <sqlite3.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include <limits>

#include "tavo_core/unicode.hpp"

namespace tavo_storage::columns {

namespace {

sqlite::SqliteError mismatch(std::string message) {
  return sqlite::SqliteError{SQLITE_MISMATCH, SQLITE_MISMATCH, std::move(message)};
}

}  // namespace

std::string lossy_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::string out;
  out.reserve(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

sqlite::SqliteError type_error(const sqlite::Statement& row, int column) {
  return mismatch(fmt::format("Invalid column type {} at index: {}, name: {}", sqlite::column_type_name(row.column_type(column)),
                              column, row.column_name(column)));
}

sqlite::SqliteError range_error(const sqlite::Statement& row, int column, std::int64_t value) {
  return mismatch(
      fmt::format("Integral value out of range at index {}: {} (column {})", column, value, row.column_name(column)));
}

sqlite::Result<std::string> text(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != SQLITE_TEXT) return tavo_core::err(type_error(row, column));
  std::string value = row.get_text(column);
  if (!tavo_core::unicode::is_valid_utf8(value)) {
    return tavo_core::err(mismatch(fmt::format("Invalid UTF-8 text at index: {}, name: {}", column, row.column_name(column))));
  }
  return value;
}

sqlite::Result<std::optional<std::string>> optional_text(const sqlite::Statement& row, int column) {
  if (row.is_null(column)) return std::optional<std::string>();
  TAVO_ASSIGN_OR_RETURN(auto value, text(row, column));
  return std::optional<std::string>(std::move(value));
}

sqlite::Result<std::optional<std::string_view>> optional_text_view(const sqlite::Statement& row, int column) {
  const int type = row.column_type(column);
  if (type == SQLITE_NULL) return std::optional<std::string_view>();
  if (type != SQLITE_TEXT) return tavo_core::err(type_error(row, column));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row.raw(), column));
  const std::string_view value(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(row.raw(), column)));
  if (!tavo_core::unicode::is_valid_utf8(value)) {
    return tavo_core::err(mismatch(fmt::format("Invalid UTF-8 text at index: {}, name: {}", column, row.column_name(column))));
  }
  return std::optional<std::string_view>(value);
}

sqlite::Result<bool> boolean(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != SQLITE_INTEGER) return tavo_core::err(type_error(row, column));
  return row.get_int64(column) != 0;
}

sqlite::Result<std::int64_t> int64(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != SQLITE_INTEGER) return tavo_core::err(type_error(row, column));
  return row.get_int64(column);
}

sqlite::Result<std::int32_t> int32(const sqlite::Statement& row, int column) {
  TAVO_ASSIGN_OR_RETURN(auto value, int64(row, column));
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return tavo_core::err(range_error(row, column, value));
  }
  return static_cast<std::int32_t>(value);
}

sqlite::Result<std::optional<std::int32_t>> optional_int32(const sqlite::Statement& row, int column) {
  if (row.is_null(column)) return std::optional<std::int32_t>();
  TAVO_ASSIGN_OR_RETURN(auto value, int32(row, column));
  return std::optional<std::int32_t>(value);
}

sqlite::Result<double> real(const sqlite::Statement& row, int column) {
  const int type = row.column_type(column);
  if (type == SQLITE_FLOAT) return row.get_double(column);
  if (type == SQLITE_INTEGER) return static_cast<double>(row.get_int64(column));
  return tavo_core::err(type_error(row, column));
}

sqlite::Result<std::optional<double>> optional_real(const sqlite::Statement& row, int column) {
  if (row.is_null(column)) return std::optional<double>();
  TAVO_ASSIGN_OR_RETURN(auto value, real(row, column));
  return std::optional<double>(value);
}

}  // namespace tavo_storage::columns
