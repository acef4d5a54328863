// The store's content version: three counters SQLite keeps, read under the connection mutex.

#include "tavo_storage/store.hpp"

namespace tavo_storage {

namespace {

StoreResult<std::int64_t> pragma_value(zarvo_graph::sqlite::Connection& connection, std::string_view pragma) {
  auto value = connection.query_int64(pragma);
  if (!value) return tavo_core::err(StoreError(value.error()));
  return value->value_or(0);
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
