#include "zarvo_graph/projection.hpp"

#include "suite_words.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/schema.hpp"

namespace zarvo_graph::projection {

ProjectionStore::ProjectionStore(std::filesystem::path container, std::filesystem::path path, SuiteApp app,
                                 sqlite::Connection connection)
    : container_(std::move(container)),
      path_(std::move(path)),
      app_(app),
      connection_(std::make_unique<GuardedConnection>(std::move(connection), "projection connection poisoned")) {}

GraphResult<ProjectionStore> ProjectionStore::open(const std::filesystem::path& container, SuiteApp app) {
  if (auto ensured = core_store::ensure_container_dir(container); !ensured)
    return tavo_core::err(std::move(ensured).error());
  auto path = core_store::projection_db_path(container, app);
  TAVO_ASSIGN_OR_RETURN(auto connection, db::open(path, db::projection_migrations()));
  return ProjectionStore(container, std::move(path), app, std::move(connection));
}

GraphStatus ProjectionStore::delete_node(const SuiteUrn& urn) {
  TAVO_ASSIGN_OR_RETURN(auto guard, lock_connection());
  sqlite::Connection& db = guard.connection();
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(db, sqlite::Transaction::Kind::immediate));
  {
    TAVO_ASSIGN_OR_RETURN(auto remove, db.prepare("DELETE FROM nodes WHERE urn = ?1"));
    TAVO_TRY(remove.bind(1, detail::urn_text(urn)).run());
  }
  TAVO_TRY(transaction.commit());
  return tavo_core::ok;
}

}  // namespace zarvo_graph::projection
