#pragma once
// Creating a backup file of the live store: the summary, a consistent copy taken under the
// connection lock, sealed when a password is given, framed and written atomically. Runs on the
// caller's thread (a blocking-pool thread, or the automatic backup's worker).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "tavo_storage/backup/codec.hpp"
#include "tavo_storage/backup/summary.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_storage {
class Store;
}

namespace tavo_storage::backup {

// Writes the backup at the destination, whose folder must exist; a file there is replaced only
// by a complete new one. Sealed exactly when the password is present and not empty. Gives the
// summary in the header. NoStoreUrl for a store without a file; the working folder
// ".tavo-backup-<uuid>" beside the store file is gone afterwards, whatever the outcome.
StoreResult<BackupSummary> create_backup(const Store& store, const std::filesystem::path& destination,
                                         const std::optional<std::string>& password, std::string_view app_version,
                                         tavo_core::Instant now);

// The writer over create_backup.
class FileBackupWriter final : public BackupWriter {
 public:
  StoreResult<BackupSummary> create_backup(const Store& store, const std::filesystem::path& target,
                                           const std::optional<std::string>& password, std::string_view app_version,
                                           tavo_core::Instant now) override;
};

}  // namespace tavo_storage::backup
