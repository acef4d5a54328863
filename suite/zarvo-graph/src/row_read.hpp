#pragma once
// Reading columns of a result row by name, with the strict types the suite rows require.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph::detail {

sqlite::Result<int> column_index(const sqlite::Statement& row, std::string_view name);
// TEXT only; any other storage class (NULL included) is an error naming the column, and text
// that is not valid UTF-8 a conversion error.
sqlite::Result<std::string> required_text(const sqlite::Statement& row, std::string_view name);
// NULL gives nothing; TEXT its text; anything else is an error.
sqlite::Result<std::optional<std::string>> optional_text(const sqlite::Statement& row, std::string_view name);
// NULL gives nothing; REAL as it is; INTEGER converted; anything else is an error.
sqlite::Result<std::optional<double>> optional_number(const sqlite::Statement& row, std::string_view name);
// INTEGER only.
sqlite::Result<std::int64_t> required_int64(const sqlite::Statement& row, std::string_view name);

}  // namespace zarvo_graph::detail
