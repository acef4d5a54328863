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

// The transaction with change capture; with a guard container also the catalog guard.
StoreResult<CapturedRows> captured_transaction(const Store& store, const std::optional<fs::path>& guard_container,
                                               const WriteBody& body) {
  auto connection = store.lock_connection();
  sqlite::Connection& db = *connection;
  // Rolled back when the frame is left by an error or an exception while it is still open.
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(db, sqlite::Transaction::Kind::immediate));

  // Capture is on for the frame only, on every way out of it.
  TAVO_TRY(db.set_switch(kCaptureSwitch, true));
  struct CaptureOff {
    sqlite::Connection& db;
    ~CaptureOff() { (void)db.set_switch(kCaptureSwitch, false); }
  } capture_off{db};
  const std::int64_t before = db.total_changes();

  std::optional<catalog::WriteGuard> guard;
  if (guard_container) {
    TAVO_ASSIGN_OR_RETURN(auto started, catalog::WriteGuard::before_write(*guard_container, db, kApp));
    guard.emplace(std::move(started));
  }

  TAVO_TRY(body(db));

  if (guard) {
    TAVO_TRY(guard->after_write(db));
    guard.reset();
  }

  CapturedRows captured;
  captured.changed = db.total_changes() != before;
  TAVO_TRY(db.set_switch(kCaptureSwitch, false));
  TAVO_ASSIGN_OR_RETURN(auto rows, read_changed_rows(db));
  captured.rows = std::move(rows);
  // Every row was read: an empty table needs no statement.
  if (!captured.rows.empty()) TAVO_TRY(ops::clear_changed_rows(db));

  // A failed COMMIT is rolled back by the transaction when it is still open.
  TAVO_TRY(transaction.commit());
  return captured;
}

}  // namespace

StoreResult<CapturedRows> run_guarded_write(const std::optional<fs::path>& container, const Store& store,
                                            const WriteBody& body, std::chrono::nanoseconds lock_wait) {
  if (!container) return captured_transaction(store, std::nullopt, body);

  if (auto ready = zarvo_graph::core_store::ensure_container_dir(*container); !ready) {
    return tavo_core::err(std::move(ready).error());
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

  std::optional<catalog::WriteGuard> guard;
  if (container) {
    auto started = catalog::WriteGuard::before_write(*container, connection, kApp);
    if (!started) return tavo_core::err(StoreError(std::move(started).error()));
    guard.emplace(std::move(*started));
  }
  auto changed = body(connection);
  if (!changed) return tavo_core::err(std::move(changed).error());
  if (guard) {
    auto checked = guard->after_write(connection);
    if (!checked) return tavo_core::err(StoreError(std::move(checked).error()));
  }
  // A failed COMMIT is rolled back when the transaction object goes.
  if (auto committed = transaction->commit(); !committed) return tavo_core::err(StoreError(committed.error()));
  return *changed > 0;
}

}  // namespace tavo_storage::db
