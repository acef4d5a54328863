// The store's content version: three counters SQLite keeps, read under the connection mutex.

#include "tavo_storage/store.hpp"

namespace tavo_storage {

namespace {

// Read on every snapshot build, so the statements stay prepared.
StoreResult<std::int64_t> pragma_value(zarvo_graph::sqlite::Connection& connection, std::string_view pragma) {
  auto statement = connection.prepare_cached(pragma);
  if (!statement) return tavo_core::err(StoreError(statement.error()));
  auto row = statement->step();
  if (!row) return tavo_core::err(StoreError(row.error()));
  if (!*row || statement->is_null(0)) return std::int64_t{0};
  return statement->get_int64(0);
}

}  // namespace

StoreResult<ContentVersion> Store::content_version() const {
  auto connection = lock_connection();
  ContentVersion version;
  // Rows this connection inserted, changed or deleted; the data version moves only with the
  // commits of other connections.
  version.own_changes = connection->total_changes();
  TAVO_ASSIGN_OR_RETURN(version.data_version, pragma_value(*connection, "PRAGMA data_version"));
  TAVO_ASSIGN_OR_RETURN(version.schema_version, pragma_value(*connection, "PRAGMA schema_version"));
  return version;
}

}  // namespace tavo_storage
