#include "row_read.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include "tavo_core/unicode.hpp"

namespace zarvo_graph::detail {
namespace {

sqlite::SqliteError wrong_type(int index, std::string_view name, int type) {
  return {SQLITE_MISMATCH, SQLITE_MISMATCH,
          fmt::format("Invalid column type {} at index: {}, name: {}", sqlite::column_type_name(type), index, name)};
}

sqlite::Result<std::string> checked_text(const sqlite::Statement& row, int index, std::string_view name) {
  std::string text = row.get_text(index);
  if (!tavo_core::unicode::is_valid_utf8(text))
    return tavo_core::err(sqlite::SqliteError{SQLITE_MISMATCH, SQLITE_MISMATCH,
                                              fmt::format("Conversion error from type Text at index: {}, {}: invalid UTF-8", index, name)});
  return text;
}

}  // namespace

sqlite::Result<int> column_index(const sqlite::Statement& row, std::string_view name) {
  for (int i = 0; i < row.column_count(); ++i)
    if (row.column_name(i) == name) return i;
  return tavo_core::err(sqlite::SqliteError{SQLITE_RANGE, SQLITE_RANGE, fmt::format("Invalid column name: {}", name)});
}

sqlite::Result<std::string> required_text(const sqlite::Statement& row, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto index, column_index(row, name));
  const int type = row.column_type(index);
  if (type != SQLITE_TEXT) return tavo_core::err(wrong_type(index, name, type));
  return checked_text(row, index, name);
}

sqlite::Result<std::optional<std::string>> optional_text(const sqlite::Statement& row, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto index, column_index(row, name));
  const int type = row.column_type(index);
  if (type == SQLITE_NULL) return std::optional<std::string>();
  if (type != SQLITE_TEXT) return tavo_core::err(wrong_type(index, name, type));
  TAVO_ASSIGN_OR_RETURN(auto text, checked_text(row, index, name));
  return std::optional<std::string>(std::move(text));
}

sqlite::Result<std::optional<double>> optional_number(const sqlite::Statement& row, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto index, column_index(row, name));
  const int type = row.column_type(index);
  if (type == SQLITE_NULL) return std::optional<double>();
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return tavo_core::err(wrong_type(index, name, type));
  return std::optional<double>(row.get_double(index));
}

sqlite::Result<std::int64_t> required_int64(const sqlite::Statement& row, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto index, column_index(row, name));
  const int type = row.column_type(index);
  if (type != SQLITE_INTEGER) return tavo_core::err(wrong_type(index, name, type));
  return row.get_int64(index);
}

}  // namespace zarvo_graph::detail
