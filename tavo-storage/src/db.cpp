#include "tavo_storage/db.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "capture.hpp"
#include "columns.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/move_aside.hpp"
#include "tavo_core/unicode.hpp"
#include "migrations.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/db/database_copy.hpp"

namespace tavo_storage::db {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;

namespace {

constexpr std::string_view kLogTarget = "tavo_storage::db";
constexpr std::size_t kKeptPreMigrationCopies = 2;

using OpenResult = tavo_core::Result<sqlite::Connection, OpenFailure>;

// A database failure; recoverable only when the file is corrupt or not a database.
tavo_core::Err<OpenFailure> sqlite_failure(sqlite::SqliteError error) {
  const bool recoverable = error.is_corrupt();
  return tavo_core::err(OpenFailure{recoverable, StoreError(std::move(error))});
}

tavo_core::Err<OpenFailure> fatal(StoreError error) { return tavo_core::err(OpenFailure{false, std::move(error)}); }

sqlite::SqliteError invalid_path(std::string_view why) {
  return sqlite::SqliteError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, fmt::format("invalid store path: {}", why)};
}

// A pragma that answers with one row, read as text.
sqlite::Result<std::string> one_row_text(sqlite::Connection& connection, std::string_view sql) {
  TAVO_ASSIGN_OR_RETURN(auto value, connection.query_text(sql));
  if (!value) return tavo_core::err(sqlite::SqliteError{SQLITE_NOTFOUND, SQLITE_NOTFOUND, "query returned no rows"});
  return std::move(*value);
}

sqlite::Result<std::int64_t> count(sqlite::Connection& connection, std::string_view sql) {
  TAVO_ASSIGN_OR_RETURN(auto value, connection.query_int64(sql));
  return value.value_or(0);
}

void set_persistent_wal(sqlite::Connection& connection, bool persist) {
  int flag = persist ? 1 : 0;
  sqlite3_file_control(connection.raw(), "main", SQLITE_FCNTL_PERSIST_WAL, &flag);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string utc_tag(tavo_core::Instant t) {
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", t.date().year(), t.date().month(), t.date().day(), t.hour(),
                     t.minute(), t.second());
}

std::string local_tag() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fmt::format("{:%Y%m%d-%H%M%S}", local);
}

bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void copy_before_migrating(sqlite::Connection& connection, const fs::path& path) {
  auto copy = backup_before_migration(connection, path, tavo_core::Instant::now());
  if (copy) {
    tavo_core::log::info(kLogTarget, "tavo-storage: pre-migration backup written to {}", copy->string());
  } else {
    tavo_core::log::error(kLogTarget, "tavo-storage: pre-migration backup failed ({}) — migrating anyway",
                          copy.error().message());
  }
}


// Steps 2 to 11 of the opening on a freshly opened connection.
tavo_core::Result<void, OpenFailure> prepare(sqlite::Connection& connection, const fs::path& path,
                                             std::chrono::milliseconds busy_timeout) {
  connection.set_busy_timeout(static_cast<int>(busy_timeout.count()));
  if (auto status = connection.exec("PRAGMA foreign_keys = ON"); !status) return sqlite_failure(status.error());
  auto mode = one_row_text(connection, "PRAGMA journal_mode = WAL");
  if (!mode) return sqlite_failure(mode.error());
  if (!equals_ignoring_ascii_case(*mode, "wal")) {
    tavo_core::log::warn(kLogTarget, "tavo-storage: WAL not available ({}) for {}", *mode, path.string());
  }
  if (auto status = connection.exec("PRAGMA synchronous = NORMAL"); !status) return sqlite_failure(status.error());

  auto bookkeeping =
      count(connection, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'grdb_migrations'");
  if (!bookkeeping) return sqlite_failure(bookkeeping.error());
  if (*bookkeeping < 1) {
    auto tables =
        count(connection, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_'");
    if (!tables) return sqlite_failure(tables.error());
    if (*tables > 0) {
      return tavo_core::err(OpenFailure{
          true, StoreError::io_other("store has tables but no grdb_migrations (foreign or incompatible schema)")});
    }
  }

  auto applied = migrations::applied_migrations(connection);
  if (!applied) return sqlite_failure(applied.error());
  if (auto unknown = migrations::first_unknown_migration(*applied)) {
    return fatal(StoreError::newer_store(std::move(*unknown)));
  }
  if (!applied->empty() && migrations::has_pending_migrations(*applied)) copy_before_migrating(connection, path);
  if (auto status = migrations::run_migrations(connection); !status) return sqlite_failure(status.error());
  if (auto status = install_change_capture(connection); !status) return sqlite_failure(status.error());
  // The catalog guard's own record of what a write touches, so that it looks only at those rows.
  if (auto status = zarvo_graph::catalog::install_write_guard_capture(connection); !status) {
    return sqlite_failure(status.error());
  }
  return {};
}

}  // namespace

OpenResult open_store(const fs::path& path, std::chrono::milliseconds busy_timeout) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos) return fatal(invalid_path("contains a NUL character"));
  if (!tavo_core::unicode::is_valid_utf8(text)) return fatal(invalid_path("not valid UTF-8"));

  auto opened = sqlite::Connection::open(path, sqlite::Connection::Mode::read_write_create, SQLITE_OPEN_URI);
  if (!opened) return sqlite_failure(opened.error());
  sqlite::Connection connection = std::move(*opened);
  // Closing the connection of an unreadable file would let SQLite delete its -wal, which
  // recovery has to move aside with the store; so the -wal persists until the file proves
  // readable, or the failure is one that moves nothing.
  set_persistent_wal(connection, true);
  auto prepared = prepare(connection, path, busy_timeout);
  if (!prepared && prepared.error().recoverable) return tavo_core::err(std::move(prepared).error());
  set_persistent_wal(connection, false);
  if (!prepared) return tavo_core::err(std::move(prepared).error());
  return connection;
}

StoreResult<OpenedStore> open_or_recover(const fs::path& path, TimeZone time_zone) {
  const fs::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return tavo_core::err(StoreError(ec));
  }

  auto opened = open_store(path);
  std::optional<fs::path> moved_aside;
  if (!opened) {
    if (!opened.error().recoverable) return tavo_core::err(std::move(opened).error().error);
    tavo_core::log::error(kLogTarget, "tavo-storage: store unreadable ({}) — moving it aside",
                          opened.error().error.message());
    const tavo_core::file_io::AsideFile files[] = {
        {path, ""}, {path_with_suffix(path, "-wal"), "-wal"}, {path_with_suffix(path, "-shm"), "-shm"}};
    auto moved = tavo_core::file_io::move_aside(files, path_with_suffix(path, ".corrupt-" + local_tag()));
    if (!moved) return tavo_core::err(StoreError(moved.error()));
    moved_aside = std::move(moved).value();
    if (moved_aside) {
      tavo_core::log::error(kLogTarget, "tavo-storage recovery: unreadable store moved to {}; fresh store active",
                            moved_aside->string());
    }
    opened = open_store(path);
    if (!opened) return tavo_core::err(std::move(opened).error().error);
  }
  return OpenedStore{Store(path, std::move(*opened), time_zone), std::move(moved_aside)};
}

StoreResult<fs::path> backup_before_migration(sqlite::Connection& connection, const fs::path& store_path,
                                              tavo_core::Instant now) {
  const fs::path folder = store_path.parent_path() / "backups";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return tavo_core::err(StoreError(ec));

  const std::string stem = store_path.has_filename() ? columns::lossy_utf8(store_path.stem().native())
                                                     : columns::lossy_utf8(store_path.native());
  const std::string prefix = stem + ".pre-";
  const fs::path copy = folder / (prefix + utc_tag(now) + ".sqlite");
  if (!tavo_core::unicode::is_valid_utf8(copy.native())) return tavo_core::err(StoreError::io_other("backup path is not valid UTF-8"));
  if (exists_at(copy)) return copy;

  if (auto copied = zarvo_graph::db::copy_database(connection, copy); !copied) {
    if (const auto* failed = copied.error().sqlite_error()) return tavo_core::err(StoreError(*failed));
    return tavo_core::err(copied.error());
  }
  zarvo_graph::db::prune_copies(folder, prefix, kKeptPreMigrationCopies);
  return copy;
}

fs::path path_with_suffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.native() + std::string(suffix));
}

}  // namespace tavo_storage::db
