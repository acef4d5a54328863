#pragma once
// The small helpers that the backup and reset commands share: the ids of all entries, a
// restore that reports which entries it removed, the backup file's extension rule and the
// front end's view of a backup file, the import of the webhook secrets a restore carried, and
// two SQL helpers for the store's insert transactions. None requests a snapshot or sends
// webhooks. They run on the caller's thread (a blocking-pool thread for the commands).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tavo_app/ipc/results.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/backup/files.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_storage/timers.hpp"

namespace tavo_storage {
class Store;
}
namespace zarvo_graph::sqlite {
class Connection;
}
namespace tavo_app::secrets {
class WebhookSecretStore;
}

namespace tavo_app::services::data {

inline constexpr std::string_view kLogTarget = "tavo_app::services::data";

// A webhook's signing secret as a macOS import carried it.
struct LegacyWebhookSecret {
  std::string webhook_id;
  std::string secret;
};

// What a restore reports: the restored data's running and orphaned entries, the safety copy
// of the replaced database, where the backup came from and the secrets a macOS import carried.
struct RestoreReport {
  std::vector<tavo_core::TimeEntry> running;
  std::vector<tavo_storage::RecoveryOrphan> orphaned;
  // False when the restored data's running entries could not be listed; the restore stays.
  bool running_listed = true;
  std::optional<std::filesystem::path> safety_copy;
  ipc::BackupSource source = ipc::BackupSource::tavo;
  std::vector<LegacyWebhookSecret> legacy_webhook_secrets;
};

// The backup subsystem's restore: unpacks the file, writes the safety copy, swaps the
// database and reopens it. Called on a blocking-pool thread.
class BackupRestorer {
 public:
  virtual ~BackupRestorer() = default;
  virtual tavo_storage::StoreResult<RestoreReport> restore_backup(const tavo_storage::Store& store,
                                                                  const std::filesystem::path& path,
                                                                  const std::optional<std::string>& password,
                                                                  tavo_core::Instant now) = 0;
};

// The ids of all time entries, newest first; a failed read is logged and passed on, so that no
// caller mistakes it for a store without entries.
tavo_storage::StoreResult<std::vector<std::string>> snapshot_entries(const tavo_storage::Store& store);

// A restore's report with the entries the restore removed.
struct RestoreWithDiff {
  RestoreReport report;
  // Ids that existed before and are known to be absent after, in the order they were listed.
  std::vector<std::string> gone;
  // False when the entries could not be read after the restore: nothing is known to be gone,
  // so nothing may be removed elsewhere on the strength of `gone`.
  bool gone_known = true;
};

// Lists the entries, restores, lists them again. When the first listing fails nothing is
// restored and its error comes back; the restore's error comes back unchanged.
tavo_storage::StoreResult<RestoreWithDiff> restore_with_entry_diff(BackupRestorer& restorer,
                                                                   const tavo_storage::Store& store,
                                                                   const std::filesystem::path& path,
                                                                   const std::optional<std::string>& password,
                                                                   tavo_core::Instant now);

// The path unchanged when its extension is "tavobackup" in any ASCII case, else with
// ".tavobackup" appended (an other extension stays in front of it).
std::filesystem::path ensure_backup_extension(const std::filesystem::path& path);

// The front end's view of what the backup reader read from a file.
ipc::BackupFileInfo backup_file_info(const tavo_storage::backup::BackupFileInfo& read);

struct StoredSecrets {
  std::vector<std::string> not_stored;  // webhook ids, in order
  std::size_t stored = 0;
  std::size_t kept = 0;  // a secret was there already and stays
};

// Writes each carried secret whose webhook has none yet; an item with an empty id or secret
// is passed over. Never fails: an item that could not be read or written is logged and named.
StoredSecrets store_imported_webhook_secrets(const secrets::WebhookSecretStore& store,
                                             const std::vector<LegacyWebhookSecret>& secrets);

// A value bound to a statement parameter.
struct SqlBlob {
  std::string bytes;
};
using SqlValue = std::variant<std::monostate, std::string, std::int64_t, double, SqlBlob>;

// NULL for none, else the instant in the store's timestamp form, truncated to milliseconds.
SqlValue date_to_db_timestamp(const std::optional<tavo_core::Instant>& instant);

// "UPDATE <table> SET <c1> = ?1, ... WHERE id = ?<n+1>" on the caller's connection (inside its
// write transaction); the number of changed rows. No pairs: 0, and nothing runs. Table and
// column names must be plain SQL identifiers (ASCII letters, digits, '_', not starting with a
// digit); any other name is refused before a statement is built.
tavo_storage::StoreResult<std::int64_t> update_row_columns(zarvo_graph::sqlite::Connection& connection,
                                                           std::string_view table, std::string_view row_id,
                                                           const std::vector<std::pair<std::string, SqlValue>>& columns);

}  // namespace tavo_app::services::data
