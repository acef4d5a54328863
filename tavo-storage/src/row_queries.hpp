#pragma once
// One query with bound parameters whose every row goes through a row mapper; the first row that
// does not map fails the whole query.

#include <string_view>
#include <utility>
#include <vector>

#include "tavo_storage/error.hpp"
#include "tx_support.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::tx {

template <class Mapper, class... Params>
auto query_rows(sqlite::Connection& db, std::string_view sql, Mapper map, const Params&... params)
    -> StoreResult<std::vector<typename std::invoke_result_t<Mapper&, const sqlite::Statement&>::value_type>> {
  using Record = typename std::invoke_result_t<Mapper&, const sqlite::Statement&>::value_type;
  auto statement = db.prepare(sql);
  if (!statement) return tavo_core::err(StoreError(statement.error()));
  detail::bind_all(*statement, 1, params...);
  std::vector<Record> records;
  for (;;) {
    auto more = statement->step();
    if (!more) return tavo_core::err(StoreError(more.error()));
    if (!*more) return records;
    auto record = map(*statement);
    if (!record) return tavo_core::err(StoreError(record.error()));
    records.push_back(std::move(*record));
  }
}

}  // namespace tavo_storage::tx
