#include "tavo_app/commands/backup_commands.hpp"

#include <fmt/format.h>

#include <system_error>

#include "tavo_app/orchestrator/backup.hpp"
#include "tavo_app/orchestrator/install_gate.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_app/process/config.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/backups_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/backup/create.hpp"
#include "tavo_storage/backup/file_format.hpp"
#include "tavo_storage/backup/files.hpp"
#include "tavo_storage/backup/restore.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::commands::data {

namespace {

namespace fs = std::filesystem;
using tavo_core::log::error;
using tavo_core::log::info;
using tavo_core::log::warn;

std::string io_failed(const state::AppState& state, const std::string& text) {
  return state.translate_with_args("backup.error.ioFailed", {text});
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::string debug_path(const std::optional<fs::path>& path) {
  return path ? fmt::format("Some({:?})", path->string()) : std::string("None");
}

// The follow-ups of a finished restore: the carried webhook secrets, the prompts of the old
// data, the suite store, the running timers.
void after_restore(const state::AppState& state, services::data::RestoreWithDiff& done) {
  auto& report = done.report;
  if (!report.legacy_webhook_secrets.empty()) {
    const secrets::WebhookSecretStore store(state.services().secrets);
    const auto stored = services::data::store_imported_webhook_secrets(store, report.legacy_webhook_secrets);
    report.legacy_webhook_secrets.clear();
    if (!stored.not_stored.empty()) {
      std::string ids;
      for (const auto& id : stored.not_stored) ids += (ids.empty() ? "" : ", ") + id;
      warn(kCommandLogTarget,
           "macOS import: {} webhook secret(s) stored, {} kept, not stored for {} (credential store unavailable)",
           stored.stored, stored.kept, ids);
    } else {
      info(kCommandLogTarget, "macOS import: {} webhook secret(s) stored, {} kept", stored.stored, stored.kept);
    }
  }
  state.clear_transient_state();
  if (done.gone_known && !done.gone.empty()) {
    if (const auto suite = state.suite(); suite && suite->entries) suite->entries->remove_entries_and_reuplift(done.gone);
  }
  if (!report.running_listed) {
    // The restore stays; its own listing failed, so the running entries are asked for again.
    auto scan = state.store().running_entries_by_heartbeat(state.clock().utc_now());
    if (!scan) {
      warn(kCommandLogTarget, "running timers not reloaded after the restore: {}", scan.error().message());
      return;
    }
    orchestrator::timers::reload_after_restore(state, *scan);
    return;
  }
  tavo_storage::RunningByHeartbeat scan;
  scan.fresh = report.running;
  scan.stale = report.orphaned;
  orchestrator::timers::reload_after_restore(state, scan);
}

}  // namespace

tavo_storage::StoreResult<services::data::RestoreReport> EngineRestorer::restore_backup(
    const tavo_storage::Store& store, const fs::path& path, const std::optional<std::string>& password,
    tavo_core::Instant now) {
  TAVO_ASSIGN_OR_RETURN(auto outcome, tavo_storage::backup::restore_backup(store, path, password, now));
  services::data::RestoreReport report;
  if (outcome.running) {
    report.running = std::move(outcome.running->fresh);
    report.orphaned = std::move(outcome.running->stale);
  } else {
    warn(kCommandLogTarget, "restored, but the running entries were not listed: {}", outcome.running.error().message());
    report.running_listed = false;
  }
  report.safety_copy = std::move(outcome.recovery_path);
  report.source = outcome.macos ? ipc::BackupSource::macos : ipc::BackupSource::tavo;
  if (outcome.macos_report) {
    for (auto& secret : outcome.macos_report->take_legacy_webhook_secrets()) {
      report.legacy_webhook_secrets.push_back({std::move(secret.webhook_id), std::move(secret.secret)});
    }
    info(kCommandLogTarget, "macOS import: {}", outcome.macos_report->log_form());
  }
  return report;
}

BackupResult<std::optional<std::string>> backup_create(const state::AppState& state, BackupDialogHost& dialogs) {
  auto password = secrets::read_backup_password(state.services().secrets);
  if (!password) return tavo_core::err(io_failed(state, password.error()));
  const auto suggested = tavo_storage::backup::backup_name_for_day(state.clock().utc_now(), state.store().time_zone());
  const auto chosen = dialogs.choose({BackupDialogRequest::Kind::Save, state.translate_with_args("backup.save.title"),
                                      suggested, true});
  if (!chosen) return std::optional<std::string>();
  const fs::path target = services::data::ensure_backup_extension(*chosen);
  const tavo_core::Instant now = state.clock().utc_now();
  auto written = [&] {
    const orchestrator::backup::BusyGuard busy(state);
    return tavo_storage::backup::create_backup(state.store(), target, *password, context::kVersion, now);
  }();
  state.request_snapshot(false);
  if (!written) {
    error(kCommandLogTarget, "backup failed: {}", written.error().message());
    return tavo_core::err(state.store_error_text(written.error()));
  }
  info(kCommandLogTarget, "backup written: {} ({} entries)", target.string(), written->entries);
  state.update_runtime([&](state::PersistedRuntime& runtime) { runtime.last_backup_at = now; });
  state.lock_backups()->backup_failure.reset();
  state.request_snapshot(false);
  return std::optional<std::string>(target.string());
}

BackupResult<std::optional<ipc::BackupFileInfo>> backup_pick_file(const state::AppState& state,
                                                                  BackupDialogHost& dialogs) {
  const auto chosen = dialogs.choose({BackupDialogRequest::Kind::OpenFile,
                                      state.translate_with_args("backup.restore.title"), std::nullopt, true});
  if (!chosen) return std::optional<ipc::BackupFileInfo>();
  auto read = tavo_storage::backup::read_backup_file_info(*chosen, tavo_storage::backup::FileBackupCodec{});
  if (!read) {
    warn(kCommandLogTarget, "backup not readable ({}): {}", chosen->string(), read.error().message());
    return tavo_core::err(state.store_error_text(read.error()));
  }
  return std::optional<ipc::BackupFileInfo>(services::data::backup_file_info(*read));
}

BackupResult<void> backup_restore(const state::AppState& state, services::data::BackupRestorer& restorer,
                                  const fs::path& path, std::optional<std::string> password) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return tavo_core::err(io_failed(state, path.string()));
  password = non_empty(std::move(password));
  std::optional<tavo_storage::StoreResult<services::data::RestoreWithDiff>> restored;
  {
    // No update install starts while the data is swapped. The gate is let go before the
    // follow-ups, which take it themselves.
    const auto gate = state.install_gate().lock();
    if (gate->installing) return tavo_core::err(state.translate_with_args(orchestrator::kInstallRunningKey));
    const orchestrator::backup::BusyGuard busy(state);
    restored.emplace(
        services::data::restore_with_entry_diff(restorer, state.store(), path, password, state.clock().utc_now()));
  }
  state.request_snapshot(false);
  if (!*restored) {
    const auto& failure = restored->error();
    const auto* backup = failure.backup();
    const bool refused = backup && (backup->kind == tavo_storage::BackupError::Kind::PasswordRequired ||
                                    backup->kind == tavo_storage::BackupError::Kind::WrongPassword);
    if (refused) {
      info(kCommandLogTarget, "backup restore refused: {}", failure.message());
    } else {
      error(kCommandLogTarget, "backup restore failed: {}", failure.message());
    }
    return tavo_core::err(state.store_error_text(failure));
  }
  auto& done = **restored;
  const auto& report = done.report;
  info(kCommandLogTarget, "backup restored from {} ({}; safety copy {}; {} entries gone; {} running, {} orphaned)",
       path.string(), report.source == ipc::BackupSource::macos ? "Macos" : "Tavo", debug_path(report.safety_copy),
       done.gone.size(), report.running.size(), report.orphaned.size());
  after_restore(state, done);
  orchestrator::timers::show_pending_recovery_prompt(state);
  return {};
}

BackupResult<std::optional<std::string>> backup_choose_folder(const state::AppState& state, BackupDialogHost& dialogs) {
  if (auto refused = variant::refuse_in_test_build("backup_choose_folder", [&](std::string_view key) {
        return state.translate_with_args(key);
      })) {
    return tavo_core::err(std::move(*refused));
  }
  const auto chosen = dialogs.choose({BackupDialogRequest::Kind::PickFolder,
                                      state.translate_with_args("backup.auto.panel.title"), std::nullopt, false});
  if (!chosen) return std::optional<std::string>();
  const std::string folder = chosen->string();
  {
    auto settings = state.lock_settings();
    settings->settings.backup.folder = folder;
    if (auto saved = settings::save_settings(settings->settings, state.paths().settings_file()); !saved) {
      return tavo_core::err(state.translate_with_args("backup.auto.folderError", {saved.error().fmt()}));
    }
  }
  info(kCommandLogTarget, "auto-backup folder set");
  orchestrator::backup::spawn_auto_backup(state);
  state.request_snapshot(false);
  return std::optional<std::string>(folder);
}

BackupResult<void> backup_set_password(const state::AppState& state, std::optional<std::string> password) {
  password = non_empty(std::move(password));
  auto written = secrets::write_backup_password(state.services().secrets, password.value_or(""));
  state.request_snapshot(false);
  if (written) return {};
  warn(kCommandLogTarget, "backup password not stored: {}", written.error());
  if (!password) return tavo_core::err(io_failed(state, written.error()));
  return tavo_core::err(state.translate_with_args("backup.encryption.passwordSaveFailed"));
}

}  // namespace tavo_app::commands::data
