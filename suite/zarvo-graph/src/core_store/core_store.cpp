#include "zarvo_graph/core_store/core_store.hpp"

#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/schema.hpp"
#include "zarvo_graph/db/store_file.hpp"

namespace zarvo_graph::core_store {

CoreStore::CoreStore(std::filesystem::path path, sqlite::Connection connection)
    : path_(std::move(path)),
      connection_(std::make_unique<GuardedConnection>(std::move(connection), "core connection poisoned")) {
  lock_ = migration_lock::MigrationLock::for_store(path_.parent_path(), "core");
}

GraphResult<CoreStore> CoreStore::open(const std::filesystem::path& container) {
  TAVO_TRY(ensure_container_dir(container));
  auto path = core_db_path(container);
  TAVO_ASSIGN_OR_RETURN(auto connection, db::open(path, db::core_migrations()));
  return CoreStore(std::move(path), std::move(connection));
}

}  // namespace zarvo_graph::core_store
