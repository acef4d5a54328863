#include "db/guarded_write.hpp"

#include <utility>

#include "capture.hpp"
#include "tavo_storage/db.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/migration_lock.hpp"

namespace tavo_storage::db {

namespace {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;
namespace catalog = zarvo_graph::catalog;

// The rows of this application, as the catalog guard lists them.
constexpr zarvo_graph::SuiteApp kApp = zarvo_graph::SuiteApp::Tavo;

// Rolls back when the transaction is still open as the frame is left, by error or exception.
class RollbackOnExit {
 public:
  explicit RollbackOnExit(sqlite::Connection& connection) : connection_(connection) {}
  ~RollbackOnExit() {
    if (connection_.in_transaction()) (void)connection_.exec("ROLLBACK");
  }
  RollbackOnExit(const RollbackOnExit&) = delete;
  RollbackOnExit& operator=(const RollbackOnExit&) = delete;

 private:
  sqlite::Connection& connection_;
};

sqlite::Status run_once(sqlite::Connection& connection, std::string_view sql) {
  auto statement = connection.prepare(sql);
  if (!statement) return tavo_core::err(statement.error());
  return statement->run();
}

// The transaction with change capture; with a guard container also the catalog guard.
StoreResult<CapturedRows> captured_transaction(const Store& store, const std::optional<fs::path>& guard_container,
                                               const WriteBody& body) {
  auto connection = store.lock_connection();
  sqlite::Connection& db = *connection;
  if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return tavo_core::err(StoreError(begun.error()));
  RollbackOnExit rollback(db);

  if (auto on = run_once(db, "UPDATE tavo_capture SET enabled = 1"); !on) return tavo_core::err(StoreError(on.error()));
  const std::int64_t before = db.total_changes();

  std::optional<catalog::CatalogRefSet> refs_before;
  if (guard_container) {
    auto refs = catalog::catalog_refs_of_rows(db, kApp);
    if (!refs) return tavo_core::err(StoreError(std::move(refs).error()));
    refs_before = std::move(*refs);
  }

  if (auto done = body(db); !done) return tavo_core::err(std::move(done).error());

  if (guard_container) {
    auto checked = catalog::ensure_refs_not_deleted(*guard_container, *refs_before, db, kApp);
    if (!checked) return tavo_core::err(StoreError(std::move(checked).error()));
    refs_before.reset();
  }

  CapturedRows captured;
  captured.changed = db.total_changes() != before;
  if (auto off = run_once(db, "UPDATE tavo_capture SET enabled = 0"); !off) return tavo_core::err(StoreError(off.error()));
  auto rows = read_changed_rows(db);
  if (!rows) return tavo_core::err(StoreError(rows.error()));
  captured.rows = std::move(*rows);
  if (auto cleared = ops::clear_changed_rows(db); !cleared) return tavo_core::err(StoreError(cleared.error()));

  // A failed COMMIT is rolled back by the guard when the transaction is still open.
  if (auto committed = db.exec("COMMIT"); !committed) return tavo_core::err(StoreError(committed.error()));
  return captured;
}

}  // namespace

StoreResult<CapturedRows> run_guarded_write(const std::optional<fs::path>& container, const Store& store,
                                            const WriteBody& body, std::chrono::nanoseconds lock_wait) {
  if (!container) return captured_transaction(store, std::nullopt, body);

  if (auto ready = zarvo_graph::core_store::ensure_container_dir(*container); !ready) {
    return tavo_core::err(StoreError(std::move(ready).error()));
  }
  const auto lock = zarvo_graph::migration_lock::MigrationLock::for_store(*container, "catalog");
  // The lock file is released after the transaction has ended and the connection is free.
  return lock.with_write_lock(lock_wait, [&] { return captured_transaction(store, container, body); });
}

StoreResult<bool> with_catalog_lock(const std::optional<fs::path>& container,
                                    const std::function<StoreResult<bool>()>& body, std::chrono::nanoseconds lock_wait) {
  if (!container) return body();
  if (auto ready = zarvo_graph::core_store::ensure_container_dir(*container); !ready) {
    return tavo_core::err(StoreError(std::move(ready).error()));
  }
  const auto lock = zarvo_graph::migration_lock::MigrationLock::for_store(*container, "catalog");
  return lock.with_write_lock(lock_wait, body);
}

StoreResult<bool> separate_connection_write(sqlite::Connection& connection, const std::optional<fs::path>& container,
                                            const CountingBody& body) {
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Kind::immediate);
  if (!transaction) return tavo_core::err(StoreError(transaction.error()));

  std::optional<catalog::CatalogRefSet> refs_before;
  if (container) {
    auto refs = catalog::catalog_refs_of_rows(connection, kApp);
    if (!refs) return tavo_core::err(StoreError(std::move(refs).error()));
    refs_before = std::move(*refs);
  }
  auto changed = body(connection);
  if (!changed) return tavo_core::err(std::move(changed).error());
  if (container) {
    auto checked = catalog::ensure_refs_not_deleted(*container, *refs_before, connection, kApp);
    if (!checked) return tavo_core::err(StoreError(std::move(checked).error()));
  }
  // A failed COMMIT is rolled back when the transaction object goes.
  if (auto committed = transaction->commit(); !committed) return tavo_core::err(StoreError(committed.error()));
  return *changed > 0;
}

}  // namespace tavo_storage::db
