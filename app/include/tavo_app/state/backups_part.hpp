#pragma once
// The backups part of the application state: the failure of the last automatic backup and
// how many backups and restores run. Reached through AppState::lock_backups.

#include <cstdint>
#include <optional>

#include "tavo_app/ipc/snapshot.hpp"

namespace tavo_app::state {

struct BackupsPart {
  std::optional<ipc::BackupFailure> backup_failure;  // of the last automatic backup
  // Backups and restores running now, counted by orchestrator::backup::BusyGuard; the status
  // shows busy while any runs, so the first of two to finish does not clear it.
  std::uint32_t running = 0;
  bool busy() const { return running > 0; }
};

}  // namespace tavo_app::state
