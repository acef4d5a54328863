#include "tavo_app/commands/app.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/orchestrator/settings.hpp"
#include "tavo_app/orchestrator/ordinary_quit.hpp"
#include "tavo_app/main/window_state.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/shell/on_main.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/backups_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_app/surface/dirty_flags.hpp"
#include "tavo_app/main/open_main.hpp"
#include "tavo_app/surface/outside_targets.hpp"
#include "tavo_app/panel/panel.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_app/small_windows/surface.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_app/surface/text.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/updater/service.hpp"
#include "tavo_shell/plugins/opener.hpp"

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
  state.lock_windows()->last_error.reset();
  state.request_snapshot(false);
}

void dismiss_internal_hint(const state::AppState& state) {
  state.update_runtime([](state::PersistedRuntime& runtime) { runtime.internal_hint_dismissed = true; });
  state.request_snapshot(false);
}

ipc::BackupStatus backup_status(const state::AppState& state) {
  ipc::BackupStatus status;
  std::optional<std::string> folder;
  folder = state.lock_settings()->settings.backup.folder;
  status.last_backup_at = state.lock_runtime()->runtime.last_backup_at;
  {
    auto guard = state.lock_backups();
    status.busy = guard->busy();
    status.last_failure = guard->backup_failure;
  }
  status.encrypted = secrets::has_backup_password(state.services().secrets);
  std::error_code ec;
  // A folder the backups cannot be written into is not reachable for them.
  status.folder_reachable = folder && !folder->empty() && std::filesystem::is_directory(*folder, ec) &&
                            ::access(folder->c_str(), W_OK) == 0;
  return status;
}

snapshot::PanelPeriod panel_period_choice(ipc::Period period, std::optional<tavo_core::Date> custom_start,
                                          std::optional<tavo_core::Date> custom_end) {
  snapshot::PanelPeriod choice;
  if (period != ipc::Period::custom) {
    choice.preset = period;
    return choice;
  }
  if (!custom_start) {
    choice.preset = ipc::Period::this_month;
    return choice;
  }
  choice.preset = ipc::Period::custom;
  choice.custom_start = custom_start;
  choice.custom_end = custom_end && *custom_end >= *custom_start ? custom_end : custom_start;
  return choice;
}

std::int32_t panel_modal_step(std::int32_t delta) { return delta > 0 ? 1 : (delta < 0 ? -1 : 0); }

void panel_hide(const std::shared_ptr<surface::Surface>& panel, ipc::PanelHideReason reason) {
  if (!panel) return;
  surface::PanelEvent event;
  event.kind = reason == ipc::PanelHideReason::close ? surface::PanelEvent::Kind::Close : surface::PanelEvent::Kind::Hide;
  event.hide_reason = reason;
  panel->dispatch_panel(event);
}

CommandResult<void> open_external(shell::ShellControl& shell, std::string_view target) {
  TAVO_ASSIGN_OR_RETURN(auto checked, surface::outside::checked_external_target(target));
  return shell::settle_on_main(shell, [checked](tavo_shell::App&, shell::Settle settle) {
    tavo_shell::opener::Opener::open_checked_uri(checked, std::move(settle));
  });
}

std::vector<std::filesystem::path> own_folders(shell::ShellControl& shell) {
  auto state = shell.registered_state();
  const paths::AppPaths paths = state ? state->paths() : paths::AppPaths::resolve();
  std::vector<std::filesystem::path> roots = {paths.data_dir, paths.config_dir};
  if (state) {
    if (auto folder = state->settings().backup.folder; folder && !folder->empty()) roots.emplace_back(*folder);
  }
  return roots;
}

CommandResult<void> reveal_path(shell::ShellControl& shell, const std::string& path) {
  TAVO_ASSIGN_OR_RETURN(auto real, surface::outside::checked_own_path(path, own_folders(shell)));
  return shell::settle_on_main(shell, [real](tavo_shell::App&, shell::Settle settle) {
    tavo_shell::opener::Opener::reveal(real, std::move(settle));
  });
}

namespace {

CommandResult<void> open_folder(shell::ShellControl& shell, const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return tavo_core::err(ec.message());
  }
  return shell::settle_on_main(shell, [folder](tavo_shell::App&, shell::Settle settle) {
    tavo_shell::opener::Opener::open_path(folder, std::move(settle));
  });
}

}  // namespace

CommandResult<void> open_log_folder(shell::ShellControl& shell) {
  // Afresh: the folders as the environment names them now, not as the running state has them.
  const auto logs = paths::AppPaths::resolve().logs_dir();
  std::error_code ignored;
  std::filesystem::create_directories(logs, ignored);
  return open_folder(shell, logs);
}

CommandResult<void> open_data_folder(shell::ShellControl& shell) {
  return open_folder(shell, paths::AppPaths::resolve().data_dir);
}

CommandResult<void> open_main_window(shell::ShellControl& shell, std::optional<ipc::MainPage> page,
                                     const std::optional<std::string>& section, std::optional<std::string> window) {
  return surface::open_main_route(shell, surface::main::main_window_route(page, section), std::move(window));
}

CommandResult<void> open_settings_window(shell::ShellControl& shell, std::optional<ipc::SettingsTab> tab,
                                         const std::optional<std::string>& section, std::optional<std::string> window) {
  return surface::open_main_route(shell, surface::main::settings_window_route(tab, section), std::move(window));
}

void panel_set_period(shell::ShellControl& shell, ipc::Period period, std::optional<tavo_core::Date> custom_start,
                      std::optional<tavo_core::Date> custom_end) {
  surface::panel::set_period(shell, panel_period_choice(period, custom_start, custom_end));
  if (auto state = shell.registered_state()) state->request_snapshot(false);
}

std::string configure_toggle_shortcut(const state::AppState& state) {
  const auto language = std::string(settings::resolve_ui_language(state.lock_settings()->settings));
  return surface::text::localized_format(language, "settings.general.shortcut.reason.noPortalSession", {});
}

CommandResult<ipc::HotkeyState> set_toggle_shortcut(const state::AppState& state, surface::ToggleShortcut& shortcut,
                                                    const std::string& accelerator) {
  const std::string normalized = shortcut.normalize(accelerator);
  std::string previous;
  state::SettingsSave save;
  {
    auto guard = state.lock_settings();
    previous = guard->settings.toggle_shortcut;
    guard->settings.toggle_shortcut = normalized;
    save = state.stage_settings_save(*guard);
  }
  if (auto saved = state.save_settings(save); !saved) {
    // The file keeps the old shortcut, and so do the settings unless a change came meanwhile.
    auto guard = state.lock_settings();
    if (guard->settings.toggle_shortcut == normalized) guard->settings.toggle_shortcut = previous;
    return tavo_core::err(std::move(saved).error());
  }
  auto applied = surface::apply_toggle_shortcut(shortcut, normalized);
  state.request_snapshot(false);
  return applied;
}

void quit_app(const std::shared_ptr<shell::ShellControl>& app) { orchestrator::windows::request_quit(app); }

namespace {

constexpr auto kGetSnapshot = wrap::command(wrap::answer<ipc::AppSnapshot>, wrap::state);
Outcome body_get_snapshot(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kGetSnapshot));
  auto& [state] = args;
  return get_snapshot(*state);
}

constexpr auto kUpdateSettings = wrap::command(wrap::answer<void>, wrap::state,
                                               wrap::arg<settings::SettingsPatch>("patch"));
Outcome body_update_settings(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kUpdateSettings));
  auto& [state, patch] = args;
  return kUpdateSettings.reply(update_settings(*state, patch, env.settings_effects.get()));
}

constexpr auto kClearError = wrap::command(wrap::answer<void>, wrap::state);
Outcome body_clear_error(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kClearError));
  clear_error(*std::get<0>(args));
  return kClearError.reply();
}

constexpr auto kDismissInternalHint = wrap::command(wrap::answer<void>, wrap::state);
Outcome body_dismiss_internal_hint(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kDismissInternalHint));
  dismiss_internal_hint(*std::get<0>(args));
  return kDismissInternalHint.reply();
}

constexpr auto kBackupStatus = wrap::command(wrap::answer<ipc::BackupStatus>, wrap::state);
Outcome body_backup_status(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kBackupStatus));
  return kBackupStatus.reply(backup_status(*std::get<0>(args)));
}

constexpr auto kConfigureToggleShortcut = wrap::command(wrap::answer<void>, wrap::state);
Outcome body_configure_toggle_shortcut(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kConfigureToggleShortcut));
  return wrap::rejection(configure_toggle_shortcut(*std::get<0>(args)));
}

bool has_shortcut(const CommandEnv& env) { return env.shortcut != nullptr; }

constexpr auto kSetToggleShortcut = wrap::command(wrap::answer<ipc::HotkeyState>, wrap::state,
                                                  wrap::arg<std::string>("accelerator"));
Outcome body_set_toggle_shortcut(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSetToggleShortcut));
  auto& [state, accelerator] = args;
  TAVO_ASSIGN_OR_RETURN(auto applied, set_toggle_shortcut(*state, *env.shortcut, accelerator));
  return kSetToggleShortcut.reply(applied);
}

constexpr auto kQuitApp = wrap::command(wrap::answer<void>);
Outcome body_quit_app(const CommandEnv& env, const InvokeCall&) {
  quit_app(env.app);
  return kQuitApp.reply();
}

constexpr auto kMainSetDirty = wrap::command(wrap::answer<void>, wrap::arg<bool>("dirty"));
Outcome body_main_set_dirty(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kMainSetDirty));
  surface::set_dirty(call.window, std::get<0>(args));
  return kMainSetDirty.reply();
}

constexpr auto kCloseMainWindow = wrap::command(wrap::answer<void>, wrap::arg<bool>("force"));
Outcome body_close_main_window(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kCloseMainWindow));
  const bool force = std::get<0>(args);
  // Runs on the main thread after this call; a shell that has closed has no window to close.
  if (env.app) (void)env.app->post_to_main([force](tavo_shell::App& app) { orchestrator::windows::close_main_window(app, force); });
  return kCloseMainWindow.reply();
}

bool has_shell(const CommandEnv& env) { return env.app != nullptr; }

constexpr auto kOpenMainWindow = wrap::command(wrap::answer<void>, wrap::opt<ipc::MainPage>("page", "null"),
                                               wrap::opt<std::string>("section", "null"));
Outcome body_open_main_window(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kOpenMainWindow));
  auto& [page, section] = args;
  return kOpenMainWindow.reply(open_main_window(*env.app, page, section, call.window));
}

constexpr auto kOpenSettingsWindow = wrap::command(wrap::answer<void>, wrap::opt<ipc::SettingsTab>("tab", "null"),
                                                   wrap::opt<std::string>("section", "null"));
Outcome body_open_settings_window(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kOpenSettingsWindow));
  auto& [tab, section] = args;
  return kOpenSettingsWindow.reply(open_settings_window(*env.app, tab, section, call.window));
}

constexpr auto kOpenReportsWindow = wrap::command(wrap::answer<void>);
Outcome body_open_reports_window(const CommandEnv& env, const InvokeCall& call) {
  return kOpenReportsWindow.reply(surface::open_main_route(*env.app, surface::main::reports_route(), call.window));
}

constexpr auto kOpenExternal = wrap::command(wrap::answer<void>, wrap::arg<std::string>("target"));
Outcome body_open_external(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kOpenExternal));
  return kOpenExternal.reply(open_external(*env.app, std::get<0>(args)));
}

constexpr auto kRevealPath = wrap::command(wrap::answer<void>, wrap::arg<std::string>("path"));
Outcome body_reveal_path(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kRevealPath));
  return kRevealPath.reply(reveal_path(*env.app, std::get<0>(args)));
}

constexpr auto kOpenLogFolder = wrap::command(wrap::answer<void>);
Outcome body_open_log_folder(const CommandEnv& env, const InvokeCall&) {
  return kOpenLogFolder.reply(open_log_folder(*env.app));
}

constexpr auto kOpenDataFolder = wrap::command(wrap::answer<void>);
Outcome body_open_data_folder(const CommandEnv& env, const InvokeCall&) {
  return kOpenDataFolder.reply(open_data_folder(*env.app));
}

constexpr auto kPanelHide = wrap::command(wrap::answer<void>, wrap::arg<ipc::PanelHideReason>("reason"));
Outcome body_panel_hide(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kPanelHide));
  panel_hide(env.app ? surface::Surface::from_app(*env.app) : nullptr, std::get<0>(args));
  return kPanelHide.reply();
}

constexpr auto kPanelSetPeriod = wrap::command(wrap::answer<void>, wrap::arg<ipc::Period>("period"),
                                               wrap::opt<tavo_core::Date>("customStart", "null"),
                                               wrap::opt<tavo_core::Date>("customEnd", "null"));
Outcome body_panel_set_period(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kPanelSetPeriod));
  auto& [period, start, end] = args;
  if (env.app) panel_set_period(*env.app, period, start, end);
  return kPanelSetPeriod.reply();
}

// The panel page's own events; without surfaces they change nothing.
void to_panel(const CommandEnv& env, const surface::panel::PanelEvent& event) {
  if (env.app) surface::panel::dispatch(*env.app, event);
}

constexpr auto kPanelTouch = wrap::command(wrap::answer<void>);
Outcome body_panel_touch(const CommandEnv& env, const InvokeCall&) {
  to_panel(env, surface::panel::event::Touch{});
  return kPanelTouch.reply();
}

constexpr auto kPanelEscRoot = wrap::command(wrap::answer<void>);
Outcome body_panel_esc_root(const CommandEnv& env, const InvokeCall&) {
  to_panel(env, surface::panel::event::Esc{});
  return kPanelEscRoot.reply();
}

constexpr auto kPanelSetHold = wrap::command(wrap::answer<void>, wrap::arg<ipc::PanelHoldReason>("reason"),
                                             wrap::arg<bool>("active"));
Outcome body_panel_set_hold(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kPanelSetHold));
  auto& [reason, active] = args;
  to_panel(env, surface::panel::event::Hold{reason, active});
  return kPanelSetHold.reply();
}

constexpr auto kPanelSetModal = wrap::command(wrap::answer<void>, wrap::arg<std::int32_t>("delta"));
Outcome body_panel_set_modal(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kPanelSetModal));
  to_panel(env, surface::panel::event::Modal{panel_modal_step(std::get<0>(args))});
  return kPanelSetModal.reply();
}

constexpr auto kPanelReady = wrap::command(wrap::answer<void>);
Outcome body_panel_ready(const CommandEnv& env, const InvokeCall&) {
  if (auto panel = env.app ? surface::Surface::from_app(*env.app) : nullptr) panel->panel_ready();
  // Alerts waiting for the page go to it now.
  if (auto state = env.app ? env.app->registered_state() : nullptr) state->host().alerts->panel_page_ready();
  return kPanelReady.reply();
}

constexpr auto kPanelReportHeight = wrap::command(wrap::answer<void>, wrap::arg<double>("height"));
Outcome body_panel_report_height(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kPanelReportHeight));
  if (auto panel = env.app ? surface::Surface::from_app(*env.app) : nullptr) panel->panel_report_height(std::get<0>(args));
  return kPanelReportHeight.reply();
}

bool has_small_windows(const CommandEnv& env) { return env.small_windows != nullptr; }

constexpr auto kMiniTimerReady = wrap::command(wrap::answer<ipc::MiniTimerView>);
Outcome body_mini_timer_ready(const CommandEnv& env, const InvokeCall&) {
  return kMiniTimerReady.reply(env.small_windows->mini_timer_ready());
}

constexpr auto kMiniTimerReportSize = wrap::command(wrap::answer<void>, wrap::arg<double>("width"),
                                                    wrap::arg<double>("height"));
Outcome body_mini_timer_report_size(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kMiniTimerReportSize));
  env.small_windows->mini_timer_report_size(std::get<0>(args), std::get<1>(args));
  return kMiniTimerReportSize.reply();
}

constexpr auto kMiniTimerResetPosition = wrap::command(wrap::answer<void>);
Outcome body_mini_timer_reset_position(const CommandEnv& env, const InvokeCall&) {
  env.small_windows->mini_timer_reset_position();
  return kMiniTimerResetPosition.reply();
}

constexpr auto kMiniTimerPointer = wrap::command(wrap::answer<void>, wrap::arg<ipc::MiniPointerPhase>("phase"),
                                                 wrap::arg<double>("dx"), wrap::arg<double>("dy"));
Outcome body_mini_timer_pointer(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kMiniTimerPointer));
  auto& [phase, dx, dy] = args;
  env.small_windows->mini_timer_pointer(phase, dx, dy);
  return kMiniTimerPointer.reply();
}

constexpr auto kNudgeReady = wrap::command(wrap::answer<void>);
Outcome body_nudge_ready(const CommandEnv& env, const InvokeCall&) {
  env.small_windows->nudge_ready();
  return kNudgeReady.reply();
}

constexpr auto kNudgeReportHeight = wrap::command(wrap::answer<void>, wrap::arg<std::string>("nudgeId"),
                                                  wrap::arg<double>("height"));
Outcome body_nudge_report_height(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kNudgeReportHeight));
  env.small_windows->nudge_report_height(std::get<0>(args), std::get<1>(args));
  return kNudgeReportHeight.reply();
}

constexpr auto kWhatsNewFromSwift = wrap::command(wrap::answer<bool>);
Outcome body_whats_new_from_swift(const CommandEnv&, const InvokeCall&) {
  return kWhatsNewFromSwift.reply(whats_new_from_swift());
}

// The update commands wait on the network, the store and the installation: their arguments are
// read here, their work runs on the blocking pool and answers from there, holding no async thread
// meanwhile.
template <const auto& Command, class Work>
void answer_from_pool(const CommandEnv& env, const InvokeCall& call, const LaterAnswer& answer, Work work) {
  auto args = wrap::decode(env, call, Command);
  if (!args) return answer(wrap::rejection(std::move(args).error()));
  env.runtime->spawn_blocking_then(
      [work = std::move(work), args = std::move(*args)] { return Command.reply(std::apply(work, args)); },
      [answer](runtime::JoinResult<Outcome> done) {
        if (!done) return answer(tavo_core::err(done.error().message()));
        answer(*done);
      });
}

constexpr auto kCheckForUpdates = wrap::command(wrap::answer<ipc::UpdateCheck>, wrap::state);
void body_check_for_updates(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer) {
  answer_from_pool<kCheckForUpdates>(env, call, answer, [](const auto& state) {
    return services::updater::in_app::check_for_updates(*state);
  });
}

constexpr auto kDownloadUpdate = wrap::command(wrap::answer<std::string>, wrap::state);
void body_download_update(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer) {
  answer_from_pool<kDownloadUpdate>(env, call, answer, [](const auto& state) {
    return services::updater::in_app::download_update(*state);
  });
}

constexpr auto kInstallUpdate = wrap::command(wrap::answer<void>, wrap::state,
                                              wrap::opt<std::vector<std::string>>("confirmedTimerIds", "null"));
void body_install_update(const CommandEnv& env, const InvokeCall& call, LaterAnswer answer) {
  answer_from_pool<kInstallUpdate>(env, call, answer, [](const auto& state, const auto& confirmed) {
    return services::updater::in_app::install_update(*state, confirmed.value_or(std::vector<std::string>{}));
  });
}

using enum Executor;

// The commands that serve the whole front end, the windows' own commands and the updates.
// The openers wait for the desktop's answer: they run on the blocking pool, so a slow one
// holds up no call queued behind it on the ordered executor.
constexpr CommandRow kRows[] = {
    {"backup_status", sync, kNoWindow, kBackupStatus.signature(), body_backup_status},
    {"clear_error", sync, kPanel, kClearError.signature(), body_clear_error},
    {"close_main_window", dispatcher, kMain | kPanel, kCloseMainWindow.signature(), body_close_main_window, has_shell},
    {"configure_toggle_shortcut", async_future, kMain, kConfigureToggleShortcut.signature(), body_configure_toggle_shortcut},
    {"dismiss_internal_hint", sync, kMain, kDismissInternalHint.signature(), body_dismiss_internal_hint},
    {"get_snapshot", sync, kAllWindows, kGetSnapshot.signature(), body_get_snapshot},
    {"main_set_dirty", dispatcher, kMain | kPanel, kMainSetDirty.signature(), body_main_set_dirty},
    {"mini_timer_pointer", sync, kMini, kMiniTimerPointer.signature(), body_mini_timer_pointer, has_small_windows},
    {"mini_timer_ready", sync, kMini, kMiniTimerReady.signature(), body_mini_timer_ready, has_small_windows},
    {"mini_timer_report_size", sync, kMini, kMiniTimerReportSize.signature(), body_mini_timer_report_size, has_small_windows},
    {"mini_timer_reset_position", sync, kMain, kMiniTimerResetPosition.signature(), body_mini_timer_reset_position, has_small_windows},
    {"nudge_ready", sync, kNudge, kNudgeReady.signature(), body_nudge_ready, has_small_windows},
    {"nudge_report_height", sync, kNudge, kNudgeReportHeight.signature(), body_nudge_report_height, has_small_windows},
    {"open_data_folder", blocking, kAllWindows, kOpenDataFolder.signature(), body_open_data_folder, has_shell},
    {"open_external", blocking, kMain | kPanel, kOpenExternal.signature(), body_open_external, has_shell},
    {"open_log_folder", blocking, kMain, kOpenLogFolder.signature(), body_open_log_folder, has_shell},
    {"open_main_window", async_future, kMain | kMini | kPanel, kOpenMainWindow.signature(), body_open_main_window, has_shell},
    {"open_reports_window", async_future, kNoWindow, kOpenReportsWindow.signature(), body_open_reports_window, has_shell},
    {"open_settings_window", async_future, kPanel, kOpenSettingsWindow.signature(), body_open_settings_window, has_shell},
    {"panel_esc_root", sync, kPanel, kPanelEscRoot.signature(), body_panel_esc_root},
    {"panel_hide", sync, kPanel, kPanelHide.signature(), body_panel_hide},
    {"panel_ready", sync, kPanel, kPanelReady.signature(), body_panel_ready},
    {"panel_report_height", sync, kPanel, kPanelReportHeight.signature(), body_panel_report_height},
    {"panel_set_hold", sync, kPanel, kPanelSetHold.signature(), body_panel_set_hold},
    {"panel_set_modal", sync, kPanel, kPanelSetModal.signature(), body_panel_set_modal},
    {"panel_set_period", sync, kPanel, kPanelSetPeriod.signature(), body_panel_set_period},
    {"panel_touch", sync, kMain | kPanel, kPanelTouch.signature(), body_panel_touch},
    {"quit_app", async_future, kAllWindows, kQuitApp.signature(), body_quit_app},
    {"reveal_path", blocking, kMain, kRevealPath.signature(), body_reveal_path, has_shell},
    {"set_toggle_shortcut", async_future, kMain, kSetToggleShortcut.signature(), body_set_toggle_shortcut, has_shortcut},
    {"update_settings", sync, kMain | kPanel, kUpdateSettings.signature(), body_update_settings},
    {"whats_new_from_swift", sync, kMain, kWhatsNewFromSwift.signature(), body_whats_new_from_swift},
    {"check_for_updates", async_future, kMain, kCheckForUpdates.signature(), nullptr, nullptr, body_check_for_updates},
    {"download_update", async_future, kMain, kDownloadUpdate.signature(), nullptr, nullptr, body_download_update},
    {"install_update", async_future, kMain, kInstallUpdate.signature(), nullptr, nullptr, body_install_update},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::app
