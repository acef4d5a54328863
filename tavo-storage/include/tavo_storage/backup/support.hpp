#pragma once
// The backup support of the store: the contents summary a backup carries, a consistent copy of
// the live store file, the compatibility check of a macOS Core Data store's model, and the
// automatic backup with its rotation.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_storage/backup/codec.hpp"
#include "tavo_storage/backup/coredata.hpp"
#include "tavo_storage/backup/summary.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_storage/write_results.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage {
class Store;
}

namespace tavo_storage::backup {

enum class BoundDirection { Earliest, Latest };

// The earliest or latest start among the entries whose start time can be read; entries
// without one, or with text that is no time stamp, are passed over.
StoreResult<std::optional<tavo_core::Instant>> entry_time_bounds(zarvo_graph::sqlite::Connection& connection,
                                                                 BoundDirection direction);

// The row counts of clients, projects and entries, the entry bounds, the version and
// "tavo-sqlite-1", read under the connection lock.
StoreResult<BackupSummary> backup_summary(const Store& store, std::string_view app_version, tavo_core::Instant now);

// Replaces the target with a self-contained copy of the live store (SQLite's online backup,
// 256 pages a step, under the connection lock), switched to journal mode DELETE. A target
// that cannot be removed gives Io; a partly written copy is left in place on a database error.
StoreStatus snapshot_database(const Store& store, const std::filesystem::path& target);

// The copy the reset of all entries makes first.
class StoreSnapshotter : public DatabaseSnapshotter {
 public:
  StoreStatus snapshot_database(const Store& store, const std::filesystem::path& target) override;
};

using coredata::UnknownColumn;
using coredata::UnknownTable;

// The text unchanged up to 60 characters, else its first 60 followed by "…".
std::string truncate_with_ellipsis(std::string_view text);
// Passes, or Backup UnknownCoreDataModel carrying the German reasons joined with "; ": an
// unknown claimed model, parts newer than it, missing first-model tables, tables without Z_PK,
// unknown tables or columns that hold data. Reads nothing but the probe.
StoreStatus check_backup_model(const coredata::CoreDataProbe& probe);

// Writes "Tavo-<local time>.tavobackup" into the folder through the writer, then keeps `keep`
// automatic backups: the new file and the newest others named "Tavo-YYYY-MM-DD-HHMMSS.tavobackup";
// older ones of that name are deleted. Other files (manual backups, renamed copies) are never
// counted or deleted; a keep below 1 deletes nothing. Gives the new file's path; a folder that cannot be listed afterwards
// only costs the rotation (logged), since the backup itself was written.
StoreResult<std::filesystem::path> create_automatic_backup(const Store& store, const std::filesystem::path& folder,
                                                           const std::optional<std::string>& password,
                                                           std::int64_t keep, std::string_view app_version,
                                                           tavo_core::Instant now, BackupWriter& writer);

}  // namespace tavo_storage::backup
