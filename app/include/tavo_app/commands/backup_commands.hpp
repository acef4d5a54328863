#pragma once
// The bodies of the backup commands: a manual backup into a file the user chooses, the look
// into a backup file before a restore, the restore with its follow-ups, the folder of automatic
// backups and the backup password. They run on a blocking-pool thread; the dialogs go through
// the host, the password only to the credential store, never into a log or a file.

#include <filesystem>
#include <optional>
#include <string>

#include "tavo_app/commands/backup_restore.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::commands::data {

inline constexpr std::string_view kCommandLogTarget = "tavo_app::commands::data";

// One native file dialog of the backup commands.
struct BackupDialogRequest {
  enum class Kind { Save, OpenFile, PickFolder };
  Kind kind = Kind::OpenFile;
  std::string title;                          // translated
  std::optional<std::string> suggested_name;  // save dialogs
  bool backup_filter = false;                 // "Tavo Backup" (*.tavobackup)
};

// The shell's dialogs. Called on the command's thread, never on the GTK main thread; blocks
// until the dialog closes. A save dialog starts in the Documents folder, else the home folder.
class BackupDialogHost {
 public:
  virtual ~BackupDialogHost() = default;
  // The chosen path; none when cancelled.
  virtual std::optional<std::filesystem::path> choose(const BackupDialogRequest& request) = 0;
};

// The backup engine's restore, reported for the command.
class EngineRestorer final : public services::data::BackupRestorer {
 public:
  tavo_storage::StoreResult<services::data::RestoreReport> restore_backup(const tavo_storage::Store& store,
                                                                          const std::filesystem::path& path,
                                                                          const std::optional<std::string>& password,
                                                                          tavo_core::Instant now) override;
};

template <class T>
using BackupResult = tavo_core::Result<T, std::string>;

// The written file's path; none when the dialog was cancelled.
BackupResult<std::optional<std::string>> backup_create(const state::AppState& state, BackupDialogHost& dialogs);
// The chosen file's header; none when cancelled.
BackupResult<std::optional<ipc::BackupFileInfo>> backup_pick_file(const state::AppState& state,
                                                                  BackupDialogHost& dialogs);
// Replaces the data with the backup's and brings the running program in line with it.
BackupResult<void> backup_restore(const state::AppState& state, services::data::BackupRestorer& restorer,
                                  const std::filesystem::path& path, std::optional<std::string> password);
// The chosen folder of automatic backups; none when cancelled.
BackupResult<std::optional<std::string>> backup_choose_folder(const state::AppState& state, BackupDialogHost& dialogs);
// Stores the password, or removes it for none or an empty one.
BackupResult<void> backup_set_password(const state::AppState& state, std::optional<std::string> password);

}  // namespace tavo_app::commands::data
