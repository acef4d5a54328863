#include "backup/log_target.hpp"
#include "tavo_storage/backup/restore.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "backup/store_swap.hpp"
#include "backup/work_dir.hpp"
#include "migrations.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/backup/coredata.hpp"
#include "tavo_storage/backup/file_format.hpp"
#include "tavo_storage/backup/files.hpp"
#include "tavo_storage/backup/macos/import.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::backup {

namespace {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;


StoreError unsupported() { return StoreError(BackupError::Kind::UnsupportedPayload); }

// A connection to a file that came from outside: SQL cannot write the schema behind its back,
// schema objects do not run functions with side effects, and the pages must pass a quick check.
StoreResult<sqlite::Connection> open_payload(const fs::path& path, sqlite::Connection::Mode mode) {
  auto connection = sqlite::Connection::open(path, mode, SQLITE_OPEN_URI);
  if (!connection) return tavo_core::err(unsupported());
  sqlite3_db_config(connection->raw(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  if (!connection->exec("PRAGMA trusted_schema = OFF")) return tavo_core::err(unsupported());
  auto check = connection->query_text("PRAGMA quick_check");
  if (!check || !*check || **check != "ok") return tavo_core::err(unsupported());
  return std::move(*connection);
}

StoreResult<bool> has_table(sqlite::Connection& connection, std::string_view name) {
  auto exists = db::table_exists(connection, name);
  if (!exists) return tavo_core::err(unsupported());
  return *exists;
}

// Every schema object as SQLite keeps it: type, name, table and the statement that made it.
using Schema = std::vector<std::array<std::string, 4>>;

StoreResult<Schema> schema_of(sqlite::Connection& connection) {
  // The planner's statistics are data of SQLite's own, not schema; the open-work index is made
  // at every open, so a payload counts the same with it or without it.
  auto statement = connection.prepare(
      "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_stat%' AND name != ?1 "
      "ORDER BY type, name");
  if (!statement) return tavo_core::err(unsupported());
  statement->bind(1, migrations::kOpenWorkIndexName);
  Schema schema;
  for (;;) {
    auto more = statement->step();
    if (!more) return tavo_core::err(unsupported());
    if (!*more) return schema;
    schema.push_back({statement->get_text(0), statement->get_text(1), statement->get_text(2),
                      statement->is_null(3) ? std::string("<none>") : statement->get_text(3)});
  }
}

// The schema that this version's migrations make in an empty store, applying only the named
// ones (all of them for none).
StoreResult<Schema> migrated_schema(const std::optional<std::vector<std::string>>& applied) {
  auto reference = sqlite::Connection::open_memory();
  if (!reference) return tavo_core::err(StoreError(reference.error()));
  if (!applied) {
    if (auto migrated = migrations::run_migrations(*reference); !migrated) return tavo_core::err(StoreError(migrated.error()));
    return schema_of(*reference);
  }
  if (auto listed = migrations::applied_migrations(*reference); !listed) return tavo_core::err(StoreError(listed.error()));
  for (const auto& migration : migrations::MIGRATIONS) {
    if (std::find(applied->begin(), applied->end(), migration.identifier) == applied->end()) continue;
    if (auto ran = reference->exec(migration.sql); !ran) return tavo_core::err(StoreError(ran.error()));
  }
  return schema_of(*reference);
}

// Whether the payload's schema is exactly the migrations' own.
StoreStatus require_own_schema(sqlite::Connection& payload, const std::optional<std::vector<std::string>>& applied) {
  TAVO_ASSIGN_OR_RETURN(const Schema expected, migrated_schema(applied));
  TAVO_ASSIGN_OR_RETURN(const Schema found, schema_of(payload));
  if (found != expected) return tavo_core::err(unsupported());
  return tavo_core::ok;
}

StoreStatus journal_mode_delete(sqlite::Connection& connection) {
  auto mode = connection.query_text("PRAGMA journal_mode = DELETE");
  if (!mode) return tavo_core::err(StoreError(mode.error()));
  return tavo_core::ok;
}

// An own database, migrated in place to the current schema.
StoreStatus prepare_own(sqlite::Connection incoming, const fs::path& incoming_path) {
  std::vector<std::string> applied;
  {
    auto statement = incoming.prepare("SELECT identifier FROM grdb_migrations");
    if (!statement) return tavo_core::err(unsupported());
    for (;;) {
      auto more = statement->step();
      if (!more) return tavo_core::err(unsupported());
      if (!*more) break;
      applied.push_back(statement->get_text(0));
    }
  }
  if (auto newer = migrations::first_unknown_migration(applied)) return tavo_core::err(StoreError::newer_store(*newer));
  TAVO_TRY(require_own_schema(incoming, applied));
  incoming = {};

  TAVO_ASSIGN_OR_RETURN(auto writable, open_payload(incoming_path, sqlite::Connection::Mode::read_write));
  if (auto migrated = migrations::run_migrations(writable); !migrated) return tavo_core::err(StoreError(migrated.error()));
  TAVO_TRY(require_own_schema(writable, std::nullopt));
  return journal_mode_delete(writable);
}

// A macOS store converted into converted.sqlite in one transaction.
StoreResult<macos::MacosImportReport> prepare_macos(sqlite::Connection& incoming, const fs::path& converted_path,
                                                    const BackupSummary& summary) {
  auto converted = sqlite::Connection::open(converted_path, sqlite::Connection::Mode::read_write_create, SQLITE_OPEN_URI);
  if (!converted) return tavo_core::err(StoreError(converted.error()));
  if (auto on = converted->exec("PRAGMA foreign_keys = ON"); !on) return tavo_core::err(StoreError(on.error()));
  if (auto migrated = migrations::run_migrations(*converted); !migrated) return tavo_core::err(StoreError(migrated.error()));
  auto transaction = sqlite::Transaction::begin(*converted, sqlite::Transaction::Kind::deferred);
  if (!transaction) return tavo_core::err(StoreError(transaction.error()));
  TAVO_ASSIGN_OR_RETURN(auto report, macos::import_macos_store(incoming, *converted, summary));
  if (auto committed = transaction->commit(); !committed) return tavo_core::err(StoreError(committed.error()));
  TAVO_TRY(journal_mode_delete(*converted));
  tavo_core::log::info(kBackupLogTarget, "tavo-storage: macOS backup converted ({} clients, {} projects, {} entries)",
                       report.clients, report.projects, report.entries);
  if (report.needs_attention()) {
    tavo_core::log::warn(kBackupLogTarget, "tavo-storage: macOS backup import needs attention: {}", report.log_form());
  }
  return report;
}

StoreChangeSet everything_changed() {
  StoreChangeSet all;
  all.areas = {ChangeArea::Clients,         ChangeArea::Projects,          ChangeArea::TimeEntries,
               ChangeArea::WebhookConfigs, ChangeArea::WebhookDeliveries, ChangeArea::ActivitySamples};
  return all;
}

}  // namespace

StoreResult<RestoreOutcome> restore_backup(const Store& store, const fs::path& backup_path,
                                           const std::optional<std::string>& password, tavo_core::Instant now) {
  if (!store.path()) return tavo_core::err(StoreError(BackupError::Kind::NoStoreUrl));
  TAVO_ASSIGN_OR_RETURN(auto opened, open_backup_payload(backup_path, password, FileBackupCodec{}));
  auto& [header, payload] = opened;
  TAVO_ASSIGN_OR_RETURN(const WorkDir work, WorkDir::create(*store.path(), "tavo-restore"));

  const fs::path incoming_path = work.path() / "incoming.sqlite";
  if (const auto failed = tavo_core::file_io::write_file(incoming_path, payload)) {
    return tavo_core::err(StoreError(BackupError::io_failed(failed.message())));
  }
  payload = {};

  fs::path replacement = incoming_path;
  std::optional<macos::MacosImportReport> report;
  {
    TAVO_ASSIGN_OR_RETURN(auto incoming, open_payload(incoming_path, sqlite::Connection::Mode::read_only));
    TAVO_ASSIGN_OR_RETURN(const bool entries, has_table(incoming, "time_entry"));
    bool own = false;
    if (entries) {
      TAVO_ASSIGN_OR_RETURN(own, has_table(incoming, "grdb_migrations"));
    }
    if (own) {
      TAVO_TRY(prepare_own(std::move(incoming), incoming_path));
    } else {
      auto core_data = coredata::is_core_data_store(incoming);
      if (!core_data || !*core_data) return tavo_core::err(unsupported());
      replacement = work.path() / "converted.sqlite";
      TAVO_ASSIGN_OR_RETURN(report, prepare_macos(incoming, replacement, header.summary));
    }
  }

  TAVO_ASSIGN_OR_RETURN(auto recovery, swap_store_file(store, replacement));
  store.notify_listeners(everything_changed());
  const bool from_macos = report.has_value();
  return RestoreOutcome{store.running_entries_by_heartbeat(now), std::move(recovery), std::move(header),
                        std::move(report), from_macos};
}

}  // namespace tavo_storage::backup
