#pragma once
// Restoring a backup: the file is read and opened, its payload unpacked into a working folder,
// recognised (this application's database or the macOS edition's store) and turned into a
// ready replacement; only then is the live database taken offline under the connection lock,
// saved as the recovery copy, replaced and reopened. Runs synchronously on the caller's thread
// (a blocking-pool thread); other store users wait on the connection lock during the swap.

#include <filesystem>
#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "tavo_storage/backup/macos/import_report.hpp"
#include "tavo_storage/backup/summary.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_storage/timers.hpp"

namespace tavo_storage {
class Store;
}

namespace tavo_storage::backup {

struct RestoreOutcome {
  // The restored data's running entries split by heartbeat, or the failure of that listing;
  // either way the restored database is in place.
  StoreResult<RunningByHeartbeat> running;
  // recovery/pre-restore-recovery.sqlite when the replaced database was saved there.
  std::optional<std::filesystem::path> recovery_path;
  BackupHeader header;
  std::optional<macos::MacosImportReport> macos_report;
  bool macos = false;
};

// Replaces the store's data with the backup's. Before the swap every failure leaves the live
// database untouched; a failure during the swap puts the recovery copy back. An own database is
// taken only when its schema is exactly what this version's migrations make, with no view,
// trigger or virtual table; anything else is UnsupportedPayload.
StoreResult<RestoreOutcome> restore_backup(const Store& store, const std::filesystem::path& backup_path,
                                           const std::optional<std::string>& password, tavo_core::Instant now);

}  // namespace tavo_storage::backup
