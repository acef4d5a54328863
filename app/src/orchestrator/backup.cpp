#include "tavo_app/orchestrator/backup.hpp"

#include <system_error>

#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_app/process/config.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/backups_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/named_thread.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/backup/create.hpp"
#include "tavo_storage/backup/support.hpp"

namespace tavo_app::orchestrator::backup {

namespace {

namespace fs = std::filesystem;

bool is_blank(const std::optional<std::string>& folder) {
  return !folder || folder->find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

struct Choice {
  std::optional<fs::path> folder;
  std::optional<Failed> failure;
};

// The chosen folder as given, which must exist; else Tavo's own, created when missing.
Choice choose_folder(const state::AppState& state, const std::optional<std::string>& chosen) {
  if (is_blank(chosen)) {
    const fs::path own = state.paths().backups_dir();
    std::error_code error;
    fs::create_directories(own, error);
    if (error) {
      tavo_core::log::error(kLogTarget, "auto backup failed: Tavo's own backup folder cannot be created ({})",
                            error.message());
      return {std::nullopt, Failed{state.translate_with_args("backup.error.ioFailed", {error.message()})}};
    }
    return {own, std::nullopt};
  }
  std::error_code error;
  if (!fs::is_directory(*chosen, error)) {
    tavo_core::log::warn(kLogTarget, "auto backup: folder not reachable — skipped");
    return {};
  }
  return {fs::path(*chosen), std::nullopt};
}

AutoBackupOutcome attempt(const state::AppState& state, const settings::BackupSettings& settings,
                          const std::optional<tavo_core::Instant>& last, tavo_core::Instant now) {
  if (!settings.auto_enabled || !tavo_core::backup_is_due(last, now, settings.interval_days)) return NothingAttempted{};
  const Choice choice = choose_folder(state, settings.folder);
  if (choice.failure) return *choice.failure;
  if (!choice.folder) return NothingAttempted{};

  auto password = secrets::read_backup_password(state.services().secrets);
  if (!password) {
    tavo_core::log::error(kLogTarget, "auto backup failed: backup password not readable ({})", password.error());
    return Failed{password.error()};
  }
  tavo_storage::backup::FileBackupWriter writer;
  auto written = [&] {
    const BusyGuard busy(state);
    return tavo_storage::backup::create_automatic_backup(state.store(), *choice.folder, *password,
                                                         settings.rotation_count, context::kVersion, now, writer);
  }();
  if (!written) {
    tavo_core::log::error(kLogTarget, "auto backup failed: {}", written.error().message());
    return Failed{state.store_error_text(written.error())};
  }
  tavo_core::log::info(kLogTarget, "auto backup written: {}", written->string());
  state.update_runtime([&](state::PersistedRuntime& runtime) { runtime.last_backup_at = now; });
  return Written{*written};
}

}  // namespace

BusyGuard::BusyGuard(const state::AppState& state) : state_(state) {
  ++state_.lock_backups()->running;
  state_.request_snapshot(false);
}

BusyGuard::~BusyGuard() { --state_.lock_backups()->running; }

AutoBackupOutcome run_auto_backup(const state::AppState& state) {
  if (variant::is_test_build()) return NothingAttempted{};
  const settings::BackupSettings settings = state.lock_settings()->settings.backup;
  const std::optional<tavo_core::Instant> last = state.lock_runtime()->runtime.last_backup_at;
  const tavo_core::Instant now = state.clock().utc_now();

  AutoBackupOutcome outcome = attempt(state, settings, last, now);
  const auto* failed = std::get_if<Failed>(&outcome);
  bool cleared = false;
  {
    auto backups = state.lock_backups();
    cleared = !failed && backups->backup_failure.has_value();
    backups->backup_failure = failed ? std::optional<ipc::BackupFailure>(ipc::BackupFailure{now, failed->message})
                                     : std::nullopt;
  }
  if (!std::holds_alternative<NothingAttempted>(outcome) || cleared) state.request_snapshot(false);
  return outcome;
}

void spawn_auto_backup(const state::AppState& state) {
  auto thread = tavo_core::NamedThread::start("tavo-backup-now", [weak = state.weak_from_this()] {
    if (auto strong = weak.lock()) (void)run_auto_backup(*strong);
  });
  if (thread) {
    state.services().worker_stop.own(std::move(*thread));
  } else {
    tavo_core::log::warn(kLogTarget, "automatic backup check not started: {}", thread.error());
  }
}

}  // namespace tavo_app::orchestrator::backup
