#pragma once
// Automatic backups: each run decides whether one is due, picks the folder, reads the backup
// password, writes the backup with rotation and records the outcome for the backup status.
// Runs on the "tavo-backup" worker or a one-off thread, never on the main thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::backup {

inline constexpr std::string_view kLogTarget = "tavo_app::orchestrator::backup";
// Seconds between two checks of the worker.
inline constexpr int kCheckIntervalSeconds = 1800;

// Counts one backup or restore as running while it lives, and asks for a snapshot when it
// starts. Any thread.
class BusyGuard {
 public:
  explicit BusyGuard(const state::AppState& state);
  ~BusyGuard();
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  const state::AppState& state_;
};

struct NothingAttempted {};
struct Written {
  std::filesystem::path path;
};
struct Failed {
  std::string message;  // for the user
};
using AutoBackupOutcome = std::variant<NothingAttempted, Written, Failed>;

// One run: nothing in a test build, when disabled or not due, or when the chosen folder is not
// reachable; else the backup into the chosen folder or Tavo's own "backups" folder. The outcome
// also lands in the state (last failure, lastBackupAt) and the log.
AutoBackupOutcome run_auto_backup(const state::AppState& state);

// Runs one check on a thread of its own, kept by the services until they end; the thread holds
// the state weakly and does nothing once it is gone. Any thread.
void spawn_auto_backup(const state::AppState& state);

}  // namespace tavo_app::orchestrator::backup
