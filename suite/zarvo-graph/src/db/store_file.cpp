#include "zarvo_graph/db/store_file.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

#include "path_text.hpp"
#include "zarvo_graph/db/database_copy.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/error_fmt.hpp"
#include "zarvo_graph/migration_lock.hpp"

namespace zarvo_graph::db {
namespace {

constexpr std::string_view kLogTarget = "zarvo_graph::db";
constexpr int kBusyTimeoutMs = 5000;
// How long an opener waits for another process that creates or migrates the same file: the
// wait of every writer lock of the suite store.
constexpr std::chrono::seconds kMigrationWait{10};

bool exists_following_links(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

void write_marker(const std::filesystem::path& marker) {
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << ::getpid();
}

void remove_marker(const std::filesystem::path& marker) {
  std::error_code ignored;
  std::filesystem::remove(marker, ignored);
}

std::string utc_now_compact() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm {};
  ::gmtime_r(&now, &tm);
  char buffer[32];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
  return std::string(buffer, n);
}

sqlite::SqliteError failure_of(sqlite::Connection& connection, int rc) {
  sqlite::SqliteError e = connection.last_error();
  e.code = rc & 0xff;
  e.extended_code = rc;
  return e;
}

GraphResult<sqlite::Connection> connect(const std::filesystem::path& path) {
  if (!detail::is_valid_utf8(path.native()))
    return tavo_core::err(GraphError(sqlite::SqliteError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "path is not valid UTF-8"}));
  TAVO_ASSIGN_OR_RETURN(auto connection, sqlite::Connection::open(path, sqlite::Connection::Mode::read_write_create, SQLITE_OPEN_URI));
  if (const int rc = sqlite3_busy_timeout(connection.raw(), kBusyTimeoutMs); rc != SQLITE_OK)
    return tavo_core::err(GraphError(failure_of(connection, rc)));
  // The mode the database answers is not checked: a file that refuses WAL keeps its mode.
  // Switching a new file to WAL needs an exclusive lock and SQLite answers "busy" at once,
  // without its busy handler, while another process opens the same file; so this waits for
  // the busy time-out itself.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto journal, connection.prepare("PRAGMA journal_mode = WAL"));
    auto row = journal.step();
    if (!row && row.error().is_busy() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (!row) return tavo_core::err(std::move(row).error());
    if (!*row) return tavo_core::err(GraphError(sqlite::SqliteError{SQLITE_ERROR, SQLITE_ERROR, "Query returned no rows"}));
    (void)journal.get_text(0);
    break;
  }
  if (auto s = connection.exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;"); !s)
    return tavo_core::err(std::move(s).error());
  return connection;
}

// A consistent copy of the file in "<folder>/backups" before schema changes, keeping the two
// newest copies of this store file.
GraphStatus copy_before_migration(sqlite::Connection& connection, const std::filesystem::path& path) {
  const auto folder = path.parent_path() / "backups";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return tavo_core::err(GraphError(error));
  const std::string prefix = detail::lossy_path_text(path.filename().stem()) + ".pre-";
  const auto target = folder / (prefix + utc_now_compact() + ".sqlite");
  if (std::filesystem::exists(target, error)) return tavo_core::ok;

  TAVO_TRY(copy_database(connection, target));
  prune_copies(folder, prefix, 2);
  return tavo_core::ok;
}

// One migration in its own immediate transaction, skipped when another process applied it
// since the applied set was read.
GraphStatus apply_one(sqlite::Connection& connection, const Migration& migration) {
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(connection, sqlite::Transaction::Kind::immediate));
  bool applied = false;
  {
    TAVO_ASSIGN_OR_RETURN(auto check, connection.prepare("SELECT EXISTS(SELECT 1 FROM grdb_migrations WHERE identifier = ?1)"));
    TAVO_ASSIGN_OR_RETURN(const bool found, check.bind(1, migration.identifier).step());
    applied = found && check.get_int64(0) != 0;
  }
  if (!applied) {
    TAVO_TRY(connection.exec(migration.sql));
    TAVO_ASSIGN_OR_RETURN(auto record, connection.prepare("INSERT INTO grdb_migrations (identifier) VALUES (?1)"));
    TAVO_TRY(record.bind(1, migration.identifier).run());
  }
  TAVO_TRY(transaction.commit());
  return tavo_core::ok;
}

// Whether the file holds every migration of the list; a file without the bookkeeping table
// (new, or still being created by another opener) does not.
bool is_current(sqlite::Connection& connection, MigrationList migrations) {
  auto applied = applied_migrations(connection);
  if (!applied) return false;
  return std::all_of(migrations.begin(), migrations.end(),
                     [&](const Migration& m) { return applied->contains(std::string(m.identifier)); });
}

// The lock that lets one opener at a time create or migrate the file:
// "<folder>/<file stem>.migration.oslock".
migration_lock::MigrationLock migration_lock_for(const std::filesystem::path& path) {
  return migration_lock::MigrationLock::for_store(path.parent_path(),
                                                  detail::lossy_path_text(path.stem()) + ".migration");
}

}  // namespace

std::filesystem::path migration_marker_path(const std::filesystem::path& store_file) {
  std::filesystem::path marker = store_file;
  marker += ".migrating";
  return marker;
}

sqlite::Result<std::set<std::string>> applied_migrations(sqlite::Connection& connection) {
  TAVO_ASSIGN_OR_RETURN(auto select, connection.prepare("SELECT identifier FROM grdb_migrations"));
  std::set<std::string> identifiers;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto row, select.step());
    if (!row) break;
    identifiers.insert(select.get_text(0));
  }
  return identifiers;
}

GraphStatus migrate(sqlite::Connection& connection, const std::filesystem::path& path, MigrationList migrations) {
  if (auto s = connection.exec("CREATE TABLE IF NOT EXISTS grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY)"); !s)
    return tavo_core::err(std::move(s).error());
  TAVO_ASSIGN_OR_RETURN(auto applied, applied_migrations(connection));

  std::vector<const Migration*> pending;
  for (const auto& m : migrations)
    if (!applied.contains(std::string(m.identifier))) pending.push_back(&m);
  if (pending.empty()) return tavo_core::ok;

  const std::string path_text = detail::lossy_path_text(path);
  if (!applied.empty()) {
    if (auto copied = copy_before_migration(connection, path); !copied)
      tavo_core::log::error(kLogTarget, "zarvo store: no copy before the migration: {} path={}", copied.error(), path_text);
  }

  const auto marker = migration_marker_path(path);
  write_marker(marker);
  GraphStatus result = tavo_core::ok;
  for (const Migration* m : pending) {
    result = apply_one(connection, *m);
    if (!result) break;
  }
  remove_marker(marker);

  if (auto after = applied_migrations(connection)) {
    const bool unknown = std::any_of(after->begin(), after->end(), [&](const std::string& id) {
      return std::none_of(migrations.begin(), migrations.end(), [&](const Migration& m) { return m.identifier == id; });
    });
    if (unknown) tavo_core::log::info(kLogTarget, "zarvo store was migrated by a newer app version (forward-only) path={}", path_text);
  }
  return result;
}

GraphResult<sqlite::Connection> open(const std::filesystem::path& path, MigrationList migrations) {
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return tavo_core::err(GraphError(error));
  }
  // A file that is up to date, the case of nearly every open, needs no lock.
  if (exists_following_links(path)) {
    auto connection = connect(path);
    if (connection && is_current(*connection, migrations)) return connection;
  }
  // Creating and migrating are one opener's work at a time: the others wait here and then find
  // the file current, so none fails on the first one's schema changes and none copies a file
  // another has just created.
  TAVO_ASSIGN_OR_RETURN(auto held, migration_lock_for(path).acquire(kMigrationWait));
  const auto marker = migration_marker_path(path);
  const bool creating = !exists_following_links(path);
  if (creating) {
    write_marker(marker);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  auto result = [&]() -> GraphResult<sqlite::Connection> {
    auto connection = connect(path);
    if (!connection) return connection;
    TAVO_TRY(migrate(*connection, path, migrations));
    return connection;
  }();
  if (creating) remove_marker(marker);
  return result;
}

std::optional<sqlite::Connection> open_readonly(const std::filesystem::path& path) {
  if (!exists_following_links(path)) return std::nullopt;
  migration_lock::MigrationLock marker_wait;
  marker_wait.migration_marker_path = migration_marker_path(path);
  marker_wait.marker_stale_after = migration_lock::kMarkerStaleAfter;
  (void)marker_wait.wait_for_marker(std::chrono::seconds(5));
  auto connection = sqlite::Connection::open(path, sqlite::Connection::Mode::read_only, SQLITE_OPEN_URI);
  if (!connection) return std::nullopt;
  if (sqlite3_busy_timeout(connection->raw(), kBusyTimeoutMs) != SQLITE_OK) return std::nullopt;
  return std::move(connection).value();
}

}  // namespace zarvo_graph::db
