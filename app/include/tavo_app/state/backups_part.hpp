#pragma once
// The backups part of the application state: the failure of the last automatic backup and
// whether a backup runs. Reached through AppState::lock_backups.

#include <optional>

#include "tavo_app/ipc/snapshot.hpp"

namespace tavo_app::state {

struct BackupsPart {
  std::optional<ipc::BackupFailure> backup_failure;  // of the last automatic backup
  bool backup_running = false;
};

}  // namespace tavo_app::state
