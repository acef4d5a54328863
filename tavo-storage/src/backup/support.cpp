#include "backup/log_target.hpp"
#include "tavo_storage/backup/support.hpp"

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/backup/files.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage::backup {

namespace {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;

constexpr int kPagesPerStep = 256;
constexpr std::size_t kMaxShownChars = 60;

StoreResult<std::int64_t> count_rows(sqlite::Connection& connection, std::string_view sql) {
  auto count = connection.query_int64(sql);
  if (!count) return tavo_core::err(StoreError(count.error()));
  return count->value_or(0);
}

sqlite::SqliteError backup_error(sqlite3* db) {
  return sqlite::SqliteError{sqlite3_errcode(db), sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

// "Tavo-YYYY-MM-DD-HHMMSS.tavobackup", the name automatic backups are written under.
bool is_automatic_backup_name(std::string_view name) {
  constexpr std::string_view kPrefix = "Tavo-";
  constexpr std::string_view kPattern = "DDDD-DD-DD-DDDDDD";
  const std::string suffix = "." + std::string(kBackupExtension);
  if (name.size() != kPrefix.size() + kPattern.size() + suffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  const std::string_view stamp = name.substr(kPrefix.size(), kPattern.size());
  for (std::size_t i = 0; i < kPattern.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (kPattern[i] == 'D' ? !digit : stamp[i] != '-') return false;
  }
  return true;
}

// The automatic backups in the folder with their last-write times, except the one named.
tavo_core::Result<std::vector<std::pair<fs::path, tavo_core::Instant>>, std::error_code> listed_backups(
    const fs::path& folder, const fs::path& except) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return tavo_core::err(error);
  std::vector<std::pair<fs::path, tavo_core::Instant>> backups;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return tavo_core::err(error);
    const fs::path path = it->path();
    if (path.filename() == except.filename() || !is_automatic_backup_name(path.filename().string())) continue;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;  // gone meanwhile, or no file
    auto modified = tavo_core::Instant::from_unix(info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec));
    if (modified) backups.emplace_back(path, *modified);
  }
  return backups;
}

}  // namespace

StoreResult<std::optional<tavo_core::Instant>> entry_time_bounds(sqlite::Connection& connection,
                                                                 BoundDirection direction) {
  auto statement = connection.prepare("SELECT start_time FROM time_entry WHERE start_time IS NOT NULL");
  if (!statement) return tavo_core::err(StoreError(statement.error()));
  std::optional<tavo_core::Instant> bound;
  for (;;) {
    auto more = statement->step();
    if (!more) return tavo_core::err(StoreError(more.error()));
    if (!*more) return bound;
    if (statement->column_type(0) != SQLITE_TEXT) continue;
    const auto start = tavo_core::parse_db_timestamp(statement->get_text(0));
    // A start the header could not carry and read back counts as unreadable.
    if (!start || !tavo_core::has_four_digit_year(*start)) continue;
    if (!bound || (direction == BoundDirection::Earliest ? *start < *bound : *start > *bound)) bound = start;
  }
}

StoreResult<BackupSummary> backup_summary(const Store& store, std::string_view app_version, tavo_core::Instant now) {
  auto connection = store.lock_connection();
  BackupSummary summary;
  TAVO_ASSIGN_OR_RETURN(summary.clients, count_rows(*connection, "SELECT COUNT(*) FROM client"));
  TAVO_ASSIGN_OR_RETURN(summary.projects, count_rows(*connection, "SELECT COUNT(*) FROM project"));
  TAVO_ASSIGN_OR_RETURN(summary.entries, count_rows(*connection, "SELECT COUNT(*) FROM time_entry"));
  TAVO_ASSIGN_OR_RETURN(summary.earliest, entry_time_bounds(*connection, BoundDirection::Earliest));
  TAVO_ASSIGN_OR_RETURN(summary.latest, entry_time_bounds(*connection, BoundDirection::Latest));
  summary.created_at = now;
  summary.app_version = std::string(app_version);
  summary.model_version = std::string(kOwnModelVersion);
  return summary;
}

StoreStatus snapshot_database(const Store& store, const fs::path& target) {
  std::error_code error;
  fs::remove(target, error);
  if (error) return tavo_core::err(StoreError(error));

  // Only the online copy holds the store's connection: the copy's own connection opens before
  // and its journal mode changes after, so other store users wait for the copy alone.
  auto copy = sqlite::Connection::open(target, sqlite::Connection::Mode::read_write_create);
  if (!copy) return tavo_core::err(StoreError(copy.error()));
  {
    auto connection = store.lock_connection();
    // A connection on no file (the placeholder a failed restore leaves) holds none of the
    // user's data: its empty copy must not pass for a backup and rotate real ones away.
    if (auto refused = connection->refusal()) return tavo_core::err(StoreError(std::move(*refused)));
    const char* file = sqlite3_db_filename(connection->raw(), "main");
    if (!file || !*file) {
      return tavo_core::err(StoreError(sqlite::SqliteError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "the data store is not open on its file"}));
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy->raw(), "main", connection->raw(), "main");
    if (!backup) return tavo_core::err(StoreError(backup_error(copy->raw())));
    int rc = SQLITE_OK;
    do {
      rc = sqlite3_backup_step(backup, kPagesPerStep);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return tavo_core::err(StoreError(backup_error(copy->raw())));
  }
  TAVO_TRY(set_journal_mode_delete(*copy));
  // A backup holds the five migrations' schema, which every reader of backups knows; the store it
  // is restored into makes the index again.
  const std::string drop = "DROP INDEX IF EXISTS \"" + std::string(migrations::kOpenWorkIndexName) + "\"";
  if (auto dropped = copy->exec(drop); !dropped) return tavo_core::err(StoreError(dropped.error()));
  return tavo_core::ok;
}

StoreStatus StoreSnapshotter::snapshot_database(const Store& store, const fs::path& target) {
  return backup::snapshot_database(store, target);
}

std::string truncate_with_ellipsis(std::string_view text) {
  if (tavo_core::unicode::char_count(text) <= kMaxShownChars) return std::string(text);
  return std::string(tavo_core::unicode::first_chars(text, kMaxShownChars)) + "…";
}

StoreStatus check_backup_model(const coredata::CoreDataProbe& probe) {
  using coredata::join_limited;
  std::vector<std::string> messages;
  if (probe.claimed_text && !probe.claimed_model) {
    messages.push_back(fmt::format("das Backup nennt das Datenmodell „{}“, das diese Version nicht kennt",
                                   truncate_with_ellipsis(*probe.claimed_text)));
  }
  if (!probe.newer_than_claimed.empty()) {
    messages.push_back(fmt::format("die Struktur gehört zu einem neueren Modell als „{}“ im Backup-Kopf: {}",
                                   probe.claimed_text.value_or("?"), join_limited(probe.newer_than_claimed)));
  }
  if (!probe.missing_first_model_tables.empty()) {
    messages.push_back(fmt::format("der Name „{}“ gilt nur zusammen mit den Tabellen des ersten Modells, es fehlen {}",
                                   coredata::kFirstModelName, join_limited(probe.missing_first_model_tables)));
  }
  if (!probe.tables_without_pk.empty()) {
    messages.push_back(fmt::format("ohne Z_PK-Spalte: {}", join_limited(probe.tables_without_pk)));
  }
  std::vector<std::string> tables;
  for (const auto& t : probe.unknown_tables) {
    if (t.rows > 0) tables.push_back(fmt::format("{} ({} Zeilen)", truncate_with_ellipsis(t.name), t.rows));
  }
  if (!tables.empty()) messages.push_back(fmt::format("unbekannte Tabellen mit Daten: {}", join_limited(tables)));
  std::vector<std::string> columns;
  for (const auto& c : probe.unknown_columns) {
    if (c.values > 0) {
      columns.push_back(fmt::format("{}.{} ({} Werte)", truncate_with_ellipsis(c.table), truncate_with_ellipsis(c.column),
                                    c.values));
    }
  }
  if (!columns.empty()) messages.push_back(fmt::format("unbekannte Spalten mit Daten: {}", join_limited(columns)));
  if (messages.empty()) return tavo_core::ok;
  std::string joined;
  for (std::size_t i = 0; i < messages.size(); ++i) joined += (i ? "; " : "") + messages[i];
  return tavo_core::err(StoreError(BackupError::unknown_core_data_model(std::move(joined))));
}

StoreResult<fs::path> create_automatic_backup(const Store& store, const fs::path& folder,
                                              const std::optional<std::string>& password, std::int64_t keep,
                                              std::string_view app_version, tavo_core::Instant now,
                                              BackupWriter& writer) {
  const fs::path path = folder / automatic_backup_name(now, store.time_zone());
  TAVO_TRY(writer.create_backup(store, path, password, app_version, now));
  if (keep < 1) return path;

  auto backups = listed_backups(folder, path);
  if (!backups) {
    tavo_core::log::warn(kBackupLogTarget, "tavo-storage: backup written to {}, but old backups were not rotated: {}",
                         path.string(), backups.error().message());
    return path;
  }
  // The file just written is always kept and counts as one of the kept; after a clock set back
  // it may be the oldest.
  for (const auto& doomed : backups_to_delete(*backups, static_cast<std::size_t>(keep - 1))) {
    (void)::unlink(doomed.c_str());  // a file that will not go stays; the next run tries again
  }
  return path;
}

}  // namespace tavo_storage::backup
