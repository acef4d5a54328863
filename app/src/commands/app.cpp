#include "tavo_app/commands/app.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/orchestrator/windows.hpp"
#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_app/surface/text.hpp"

namespace tavo_app::commands::app {

std::string get_snapshot(state::AppState& state) {
  const auto data_revision = state.data_revision();
  const auto revision = state.snapshot_seq();
  return state.host().snapshots->snapshot_text(state, revision, data_revision);
}

CommandResult<void> update_settings(const state::AppState& state, const settings::SettingsPatch& patch,
                                    orchestrator::settings::SettingsEffects* effects) {
  return orchestrator::settings::apply_settings(state, patch, effects);
}

void clear_error(const state::AppState& state) {
  state.lock()->last_error.reset();
  state.request_snapshot(false);
}

void dismiss_internal_hint(const state::AppState& state) {
  state.update_runtime([](state::PersistedRuntime& runtime) { runtime.internal_hint_dismissed = true; });
  state.request_snapshot(false);
}

ipc::BackupStatus backup_status(const state::AppState& state) {
  ipc::BackupStatus status;
  std::optional<std::string> folder;
  {
    auto guard = state.lock();
    status.last_backup_at = guard->runtime.last_backup_at;
    folder = guard->settings.backup.folder;
    status.busy = guard->backup_running;
  }
  status.encrypted = secrets::has_backup_password(state.services().secrets);
  std::error_code ec;
  status.folder_reachable = folder && !folder->empty() && std::filesystem::is_directory(*folder, ec);
  return status;
}

std::string configure_toggle_shortcut(const state::AppState& state) {
  const auto language = std::string(settings::resolve_ui_language(state.lock()->settings));
  return surface::text::localized_format(language, "settings.general.shortcut.reason.noPortalSession", {});
}

CommandResult<ipc::HotkeyState> set_toggle_shortcut(const state::AppState& state, surface::ToggleShortcut& shortcut,
                                                    const std::string& accelerator) {
  const std::string normalized = shortcut.normalize(accelerator);
  {
    auto guard = state.lock();
    settings::AppSettings changed = guard->settings;
    changed.toggle_shortcut = normalized;
    if (auto saved = settings::save_settings(changed, state.paths().settings_file()); !saved) {
      return tavo_core::err(saved.error().fmt());
    }
    guard->settings = std::move(changed);
  }
  auto applied = shortcut.apply(normalized);
  state.request_snapshot(false);
  return applied;
}

void quit_app(const std::shared_ptr<shell::ShellControl>& app) { orchestrator::windows::request_quit(app); }

}  // namespace tavo_app::commands::app
