#include "tavo_app/commands/app.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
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

namespace {

Outcome body_get_snapshot(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, wrap::state));
  auto& [state] = args;
  return get_snapshot(*state);
}

Outcome body_update_settings(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, wrap::state, wrap::arg<settings::SettingsPatch>("patch")));
  auto& [state, patch] = args;
  return wrap::null_or_error(update_settings(*state, patch, env.settings_effects.get()));
}

Outcome body_clear_error(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, wrap::state));
  clear_error(*std::get<0>(args));
  return wrap::null_answer();
}

Outcome body_dismiss_internal_hint(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, wrap::state));
  dismiss_internal_hint(*std::get<0>(args));
  return wrap::null_answer();
}

Outcome body_backup_status(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, wrap::state));
  return ipc::backup_status_text(backup_status(*std::get<0>(args)));
}

Outcome body_configure_toggle_shortcut(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, wrap::state));
  return wrap::rejection(configure_toggle_shortcut(*std::get<0>(args)));
}

bool has_shortcut(const CommandEnv& env) { return env.shortcut != nullptr; }

Outcome body_set_toggle_shortcut(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, wrap::state, wrap::arg<std::string>("accelerator")));
  auto& [state, accelerator] = args;
  TAVO_ASSIGN_OR_RETURN(auto applied, set_toggle_shortcut(*state, *env.shortcut, accelerator));
  return ipc::hotkey_state_text(applied);
}

Outcome body_quit_app(const CommandEnv& env, const InvokeCall&) {
  quit_app(env.app);
  return wrap::null_answer();
}

Outcome body_whats_new_from_swift(const CommandEnv&, const InvokeCall&) {
  return wrap::bool_answer(whats_new_from_swift());
}

using enum Executor;

// The commands that serve the whole front end, the windows' own commands and the updates.
constexpr CommandRow kRows[] = {
    {"backup_status", sync, kNoWindow, body_backup_status},
    {"check_for_updates", async_future, kMain},
    {"clear_error", sync, kPanel, body_clear_error},
    {"close_main_window", sync, kMain | kPanel},
    {"configure_toggle_shortcut", async_future, kMain, body_configure_toggle_shortcut},
    {"dismiss_internal_hint", sync, kMain, body_dismiss_internal_hint},
    {"download_update", async_future, kMain},
    {"get_snapshot", sync, kAllWindows, body_get_snapshot},
    {"install_update", async_future, kMain},
    {"main_set_dirty", sync, kMain | kPanel},
    {"mini_timer_pointer", sync, kMini},
    {"mini_timer_ready", sync, kMini},
    {"mini_timer_report_size", sync, kMini},
    {"mini_timer_reset_position", sync, kMain},
    {"nudge_ready", sync, kNudge},
    {"nudge_report_height", sync, kNudge},
    {"open_data_folder", sync, kAllWindows},
    {"open_external", sync, kMain | kPanel},
    {"open_log_folder", sync, kMain},
    {"open_main_window", async_future, kMain | kMini | kPanel},
    {"open_reports_window", async_future, kNoWindow},
    {"open_settings_window", async_future, kPanel},
    {"panel_esc_root", sync, kPanel},
    {"panel_hide", sync, kPanel},
    {"panel_ready", sync, kPanel},
    {"panel_report_height", sync, kPanel},
    {"panel_set_hold", sync, kPanel},
    {"panel_set_modal", sync, kPanel},
    {"panel_set_period", sync, kPanel},
    {"panel_touch", sync, kMain | kPanel},
    {"quit_app", async_future, kAllWindows, body_quit_app},
    {"reveal_path", sync, kMain},
    {"set_toggle_shortcut", async_future, kMain, body_set_toggle_shortcut, has_shortcut},
    {"update_settings", sync, kMain | kPanel, body_update_settings},
    {"whats_new_from_swift", sync, kMain, body_whats_new_from_swift},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::app
