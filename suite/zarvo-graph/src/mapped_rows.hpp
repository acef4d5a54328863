#pragma once
// Every row of a statement through its record's row mapper, for the suite store's readers.

#include <vector>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph::detail {

// The mapped rows in the statement's order; rows that map to nothing are left out. The first
// failing step or row fails the whole read.
template <class Record>
GraphResult<std::vector<Record>> mapped_rows(sqlite::Statement& statement) {
  std::vector<Record> out;
  for (;;) {
    auto row = statement.step();
    if (!row) return tavo_core::err(GraphError(std::move(row).error()));
    if (!*row) return out;
    auto mapped = Record::from_row(statement);
    if (!mapped) return tavo_core::err(GraphError(std::move(mapped).error()));
    if constexpr (requires { mapped->has_value(); }) {
      if (*mapped) out.push_back(std::move(**mapped));
    } else {
      out.push_back(std::move(mapped).value());
    }
  }
}

}  // namespace zarvo_graph::detail
